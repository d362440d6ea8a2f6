// A command's hold on one document through the engine: the read check of its path, the engine
// lock, the document opened under it and its pages loaded from it (all closed before the lock
// is let go).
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

#include "core/app_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva {

struct EngineSession {
  PdfiumGuard guard;  // declared first: released last
  std::string path;   // the canonical path
  DocumentPtr doc;    // empty until open()

  const PdfiumApi& api() const { return guard.api(); }

  // Opens `path` with open_document (password may be null); its error as it is.
  [[nodiscard]] Result<void> open(const char* password = nullptr);

  // Loads page `index` of the open document. The index is read as a signed 32-bit number, as
  // the engine does: one at or past the page count is AppError::pdf("PageIndexOutOfBounds");
  // indexes from 2^31 reach the engine negative and fail there. A page the engine refuses
  // gives AppError::pdf(pdfium_page_error_text): "Invalid page index 2147483648 (document has
  // 3 pages)" for those, "Cannot load page index 2: ..." for a page it cannot read.
  [[nodiscard]] Result<PagePtr> page(std::uint32_t index) const;
};

// The engine lock over a path that check_read_path accepted (its canonical form), without a
// document yet; std::nullopt without the engine.
[[nodiscard]] std::optional<EngineSession> lock_engine_session(std::string canonical_path);

// lock_engine_session (pdfium_unavailable() without the engine), then open() without a
// password (its error as it is).
[[nodiscard]] Result<EngineSession> open_engine_session_at(std::string canonical_path);

// check_read_path(path) (its refusal as it is), then open_engine_session_at.
[[nodiscard]] Result<EngineSession> open_engine_session(std::string_view path);

}  // namespace quiva
