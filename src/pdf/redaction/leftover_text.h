// What a redaction really left: the engine reads the text layer of the redacted document and
// looks for characters under the areas. The page pass decides from the content streams what
// to remove; this reading from the other side catches whatever the pass could not see or
// measured wrongly, so that a redaction never reports a removal that did not happen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "pdf/content/redact/text_runs.h"

namespace quiva {

// The areas of one page, in the page's user space, in the order they were given.
struct PageAreas {
  std::uint64_t page = 0;  // 0-based
  std::vector<AreaRect> areas;
};

// The first area under which a character is left.
struct LeftoverText {
  std::uint64_t page = 0;  // 0-based
  std::size_t area = 0;    // 0-based, in the page's list
};

// A character counts as left under an area when the centre of its box (the engine's box of
// the glyph) lies inside the area; spaces and the characters the engine adds between words
// and lines do not count. `pdf` is a whole document as bytes. Errors: pdfium_unavailable()
// without the engine; AppError::pdf with the engine's text when it cannot open the document,
// one of its pages or a page's text layer.
[[nodiscard]] Result<std::optional<LeftoverText>> find_text_left_under_areas(
    const std::string& pdf, const std::vector<PageAreas>& pages);

}  // namespace quiva
