// The commands that read page text through the engine: page text, document search, search-hit
// rectangles, the text blocks of a page and the text block at a point.
//
// Each command checks its path with the read check first, then takes the engine lock, opens
// the document afresh (no password) and closes everything before it returns. The lock is held
// only while the engine is read: the search lets it go between pages, and neither search
// command holds it while matching. Engine failures are AppError::pdf carrying the engine's text; a
// page index at or past the page count is AppError::pdf("Pagina N inesistente: il documento ha C
// pagine"). Nothing is written or logged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "core/app_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/text/layout.h"
#include "pdf/text/search.h"

namespace quiva {

using text::SearchHit;
using text::TextBlock;
using text::TextBlockWithRects;

// One search-hit rectangle in PDF points (y upwards, top not below bottom).
struct TextRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TextRect&) const = default;
};
void to_json(nlohmann::ordered_json& j, const TextRect& rect);

// At most this many hits per search.
inline constexpr std::size_t kMaxSearchHits = 200;

// The text of an open page inside the page's box, as the text layer reads it: strict UTF-16
// decoding (an unpaired surrogate gives ""), trailing NULs removed. Never fails.
// The box is the page's visible box in user space (FPDF_GetPageBoundingBox), so text on a
// rotated page or a page whose boxes do not start at the origin is kept; only when the box
// cannot be read is it (0, 0, width, height).
std::string read_page_text(const PdfiumApi& api, FPDF_PAGE page, FPDF_TEXTPAGE text_page);

// Where the text of each text rectangle comes from: the page's characters, read once
// (text::text_in_rect; the engine's own reads when a character is one that rule does not
// cover), or one engine read per rectangle. Both give the same text.
enum class RectText { FromCharacters, FromEngine };

// The blocks of an open page in reading order, with their text rectangles; the error text when
// the text layer cannot be opened. The caller holds the engine lock and keeps the page open.
[[nodiscard]] tl::expected<std::vector<TextBlockWithRects>, std::string> build_text_blocks(
    const PdfiumApi& api, FPDF_PAGE page, RectText source = RectText::FromCharacters);

// extract_page_text {path, pageIndex}: the page text, unchanged.
// pdfium_unavailable() when the engine is missing.
[[nodiscard]] Result<std::string> extract_page_text(std::string_view path,
                                                    std::uint32_t page_index);

// The text of each page (read_page_text) of the document at `canonical_path` (a path the read
// check accepted), in page order, handed to `visit` with its page index; `visit` returns false
// to stop. The engine lock is taken for each page's reading and let go before `visit` runs, so
// other commands use the engine between pages; the document stays open meanwhile and is opened
// again when the engine was replaced (after a fault) in between. A page that cannot be loaded
// is skipped. pdfium_unavailable() when the engine is missing; the engine's error when the
// document cannot be opened.
using PageTextVisitor = std::function<bool(std::uint32_t page_index, const std::string& text)>;
[[nodiscard]] Result<void> visit_page_texts(std::string canonical_path,
                                            const PageTextVisitor& visit);

// search_pdf {path, query, mode}: hits over all pages in page order, at most 200. A query of
// white space only gives [] before the engine is touched; a page that cannot be loaded is
// skipped; an invalid pattern gives []. pdfium_unavailable() when the engine is missing.
[[nodiscard]] Result<std::vector<SearchHit>> search_pdf(std::string_view path,
                                                        std::string_view query,
                                                        std::string_view mode);

// get_search_rects {path, pageIndex, query, mode}: one rectangle per non-overlapping match on
// the page (the union of its character boxes). pdfium_unavailable() when the engine is missing.
[[nodiscard]] Result<std::vector<TextRect>> get_search_rects(std::string_view path,
                                                             std::uint32_t page_index,
                                                             std::string_view query,
                                                             std::string_view mode);

// get_text_blocks {path, pageIndex}: the page's blocks; [] when the engine is missing.
[[nodiscard]] Result<std::vector<TextBlock>> get_text_blocks(std::string_view path,
                                                             std::uint32_t page_index);

// get_text_block_at_position {path, pageIndex, pdfX, pdfY}: the text object nearest to the
// point (page user space) within 20 points, described as one block; nothing (null) when none
// is that near or the engine is missing.
[[nodiscard]] Result<std::optional<TextBlock>> get_text_block_at_position(std::string_view path,
                                                                          std::uint32_t page_index,
                                                                          float pdf_x, float pdf_y);

}  // namespace quiva
