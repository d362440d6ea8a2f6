// Whole-document commands: the summary and outline the viewer shows when a document opens, and
// the operations that act on a file as a whole (compress, copy, create a blank page).
//
// Every function takes its paths as the caller received them and passes them through the path
// policy itself (read check on inputs, write check on outputs) before any other work, so each
// can run on its own: batch processing calls read_document_info and compress_document directly.
// Outputs are written through a temporary file in the output's folder that replaces the target
// only when complete, so an output equal to the input is rewritten safely.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"

namespace quiva {

// Serialised as {"page_count", "title", "author", "subject", "file_size"} in that order; an
// absent text is null.
struct DocumentInfo {
  std::uint32_t page_count = 0;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::uint64_t file_size = 0;

  bool operator==(const DocumentInfo&) const = default;
};

void to_json(nlohmann::ordered_json& out, const DocumentInfo& info);

// One outline item, serialised as {"title", "page_index", "level", "children"}.
struct Bookmark {
  std::string title;                        // "" when the item has none
  std::optional<std::uint32_t> page_index;  // null without a direct destination to a page
  std::uint32_t level = 0;                  // 0 for top-level items
  std::vector<Bookmark> children;           // in document order

  bool operator==(const Bookmark&) const = default;
};

void to_json(nlohmann::ordered_json& out, const Bookmark& bookmark);

// Outline walks stop descending below this depth and never visit an item twice, so a cyclic or
// absurdly deep outline ends instead of recursing forever.
inline constexpr std::uint32_t kMaxBookmarkDepth = 64;
// ...and stop after this many items in all.
inline constexpr std::size_t kMaxBookmarkCount = 100000;

// open_pdf. Read check, logs "Opening PDF" (target quiva_desktop_lib::pdf::document, field
// path), then: a file whose metadata cannot be read fails with AppError::file_not_found(the
// canonical path); otherwise the engine gives page count, Title, Author and Subject (empty
// texts become null). When the engine is unavailable or refuses the file, the object library
// counts the pages and the texts are null; when it refuses the file too, page_count is 0. Never
// fails because of the document's content.
[[nodiscard]] Result<DocumentInfo> read_document_info(std::string_view path);

// The engine half of read_document_info: nothing when the engine is unavailable or cannot open
// the file without a password. Takes the engine lock itself.
std::optional<DocumentInfo> pdfium_document_info(const std::string& canonical_path,
                                                 std::uint64_t file_size);

// get_bookmarks: the outline's top-level items in document order, each with its subtree.
// Errors: the read check's refusal; pdfium_unavailable(); AppError::pdf(the engine's
// description) when the file cannot be opened or loaded without a password.
[[nodiscard]] Result<std::vector<Bookmark>> get_bookmarks(std::string_view path);

// compress_pdf. Loads the input whole with the object library, compresses with Flate (zlib
// level 9) every stream without a /Filter when that saves more than 19 bytes, leaves all other
// streams and objects as they are, and writes the document to output_path. Returns the bytes
// saved: input size minus output size, 0 when the output is not smaller, the input size when
// the output's size cannot be read.
// Errors: the path checks' refusals; AppError::pdf(the library's description) when the input
// cannot be loaded; AppError::pdf("Salvataggio fallito: " + cause) when it cannot be written.
[[nodiscard]] Result<std::uint64_t> compress_document(std::string_view path,
                                                      std::string_view output_path);

// The Flate rule of compress_document for one stream's bytes: the zlib stream (level 9) when
// it is more than 19 bytes shorter than `data`, otherwise nothing.
std::optional<std::string> flate_if_smaller(std::string_view data);

// copy_file: copies the bytes of `path` to `output_path` (replacing an existing file, whose
// permission bits are kept) and returns the canonical output path.
// Errors: the path checks' refusals; AppError::pdf("Copia file fallita: " + cause).
[[nodiscard]] Result<std::string> copy_file(std::string_view path, std::string_view output_path);

// The blank page's boxes, in points: A4 held as 32-bit floats.
inline constexpr float kA4WidthPt = 595.2756f;
inline constexpr float kA4HeightPt = 841.8898f;

// create_blank_pdf: writes a new document titled `title` (the /Info /Title entry) with one
// empty A4 page (MediaBox, CropBox and TrimBox [0 0 595.2756 841.8898]) and returns the
// canonical output path.
// Errors: the write check's refusal; AppError::pdf("Impossibile salvare PDF: " + cause).
[[nodiscard]] Result<std::string> create_blank_pdf(std::string_view output_path,
                                                   const std::string& title);

}  // namespace quiva
