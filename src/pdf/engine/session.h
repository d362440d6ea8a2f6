// A command's hold on one document through the engine: the read check of its path, the engine
// lock, the document opened under it and its pages loaded from it (all closed before the lock
// is let go).
//
// A session of a command that only reads (`reuse`) uses a document its engine instance keeps
// open for the same state of the file, and leaves the document it opened kept open for the
// next one; every other session opens and closes its own.
//
// open_engine_session does the usual sequence in one call. A command whose sequence differs
// (another check between the read check and the lock, a password, its own answer without the
// engine or its own text for a failed open) takes the steps one by one: check_read_path,
// lock_engine_session, open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva {

struct EngineSession {
  PdfiumGuard guard;  // declared first: released last
  std::string path;   // the canonical path
  DocumentPtr doc;    // empty until open()
  // Set once doc is the engine's load of the object library's rewrite of `path` (repair()).
  bool repaired = false;
  // What the object library found wrong with the file while rewriting it (its description,
  // naming the object), or empty.
  std::string damage;
  // The document comes from, and goes back to, what the instance keeps open (see above). Only
  // for a command that changes nothing in the document.
  bool reuse = false;

  const PdfiumApi& api() const { return guard.api(); }

  // Opens `path` with open_document (password may be null). When the engine refuses the file
  // as damaged (its format error), it is repaired (repair()) and the copy opened instead; when
  // that fails too, the engine's first error as it is.
  [[nodiscard]] Result<void> open(const char* password = nullptr);

  // Replaces doc with the engine's load of a copy of `path` that the object library rewrote
  // in memory (its recovery rebuilds a broken cross-reference table and drops what it cannot
  // read), opened with the same password. Runs at most once per session: later calls fail.
  // Pages loaded before keep their old document alive. Errors: AppError::pdf with the object
  // library's description, or the engine's text for the copy.
  [[nodiscard]] Result<void> repair(const char* password = nullptr);

  // Makes sure the engine reaches every page of `indexes` below the page count (larger ones
  // are left to the caller), repairing the document once when one is missing. A page still
  // missing afterwards gives AppError::pdf("La pagina {n} del file è illeggibile: ..."),
  // n 1-based, with what is wrong (the object library's finding, else the engine's page
  // error).
  [[nodiscard]] Result<void> reach_pages(const std::vector<std::uint32_t>& indexes);

  // Loads page `index` of the open document, after reach_pages({index}). The index is read as
  // a signed 32-bit number, as the engine does: one at or past the page count is
  // AppError::pdf("Pagina N inesistente: il documento ha C pagine"); indexes from 2^31 reach the
  // engine negative and fail there. A page the engine refuses gives
  // AppError::pdf(pdfium_page_error_text): "Invalid page index 2147483648 (document has 3 pages)"
  // for those, "Cannot load page index 2: ..." for a page it cannot read; or reach_pages' error.
  [[nodiscard]] Result<PagePtr> page(std::uint32_t index);

 private:
  // open() without what the instance keeps.
  [[nodiscard]] Result<void> open_new(const char* password);
};

// The engine lock over a path that check_read_path accepted (its canonical form), without a
// document yet; std::nullopt without the engine.
[[nodiscard]] std::optional<EngineSession> lock_engine_session(std::string canonical_path);

// lock_engine_session for a command that only reads: an instance that keeps the document open
// is preferred, and the session reuses it.
[[nodiscard]] std::optional<EngineSession> lock_reading_session(std::string canonical_path);

// lock_reading_session through try_lock_pdfium_for: std::nullopt at once when no instance is
// free and the pool is full.
[[nodiscard]] std::optional<EngineSession> try_lock_reading_session(std::string canonical_path);

// check_read_path(path) (its refusal as it is), lock_reading_session (pdfium_unavailable()
// without the engine), then open() without a password (its error as it is).
[[nodiscard]] Result<EngineSession> open_reading_session(std::string_view path);

// lock_engine_session (pdfium_unavailable() without the engine), then open() without a
// password (its error as it is).
[[nodiscard]] Result<EngineSession> open_engine_session_at(std::string canonical_path);

// check_read_path(path) (its refusal as it is), then open_engine_session_at.
[[nodiscard]] Result<EngineSession> open_engine_session(std::string_view path);

}  // namespace quiva
