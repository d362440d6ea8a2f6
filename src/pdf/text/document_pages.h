// extract_document_pages: the plain text of a window of pages in one call, for the assistant's
// local index, which fetches a long document window by window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "core/app_error.h"

namespace quiva {

// The command's one argument, `request`: {path, page_from?, page_to?} with underscores, or an
// array of the three in this order. page_to is exclusive; both are 0-based.
struct DocumentPagesRequest {
  std::string path;
  std::optional<std::uint32_t> page_from;
  std::optional<std::uint32_t> page_to;
};
// A member named twice, or of the wrong type, is refused; other members are ignored.
[[nodiscard]] tl::expected<DocumentPagesRequest, std::string> read_document_pages_request(
    const nlohmann::json& value);

struct PageText {
  std::uint32_t page_index = 0;
  std::string text;
  std::uint64_t char_count = 0;  // Unicode scalar values in `text`
};
void to_json(nlohmann::ordered_json& j, const PageText& page);

// "\r\n" and "\n" end lines; the lines are joined with "\n" and a final line end is dropped. A
// lone "\r" stays.
std::string normalize_page_text(std::string_view text);

// The pages [min(page_from, n), max(start, min(page_to, n))) of the document (every page
// without bounds), each page's text as the text layer reads it, normalised. The path passes
// the read check (its refusal unchanged). Errors of kind "ai": code "pdfium_unavailable"
// without the engine, "document_empty" for a document without pages (whatever the range), and
// the plain "Caricamento PDF fallito: ..." and "Accesso pagina N fallito: ..." (N 1-based). A
// page whose text layer cannot be opened gives "" and 0. Nothing is written. A window of 12
// pages or more is shared out among engine instances that are free at the time (never all of
// the pool: one stays for other commands); the answer is the same as one instance's.
[[nodiscard]] Result<std::vector<PageText>> extract_document_pages(
    const DocumentPagesRequest& request);

}  // namespace quiva
