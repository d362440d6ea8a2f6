// The redrawing route of a text edit, on the object model: the old glyphs are taken out of the
// page content, the old content is wrapped in q ... Q, and each edit paints its rectangle in the
// background colour and draws its new text on top in Helvetica (WinAnsiEncoding, a font object
// of its own under a resource name of its own). On a page with /Rotate the box and the text are
// drawn in the displayed page's space, so the text reads upright as the page is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "pdf/content/content_stream.h"
#include "pdf/text/text_edit_payload.h"

namespace quiva::text {

// The resource name the edit font is registered under, unless the page already uses it for a
// font that is not ours.
inline constexpr std::string_view kEditFontName = "QuivaEditF1";

// The operations that draw one edit in a space whose rectangle is (x, y, width, height): the
// box (background colour: `sampled` when given, else bg_color, white when that is blank), then
// the lines of new_text from the top, in `font` at font_size clamped to 6..96.
std::vector<ContentOp> edit_drawing_ops(const TextEditPayload& edit, std::optional<Rgb> sampled,
                                        std::string_view font);

// Applies `edits` to page `page_index` of the file at `path` (canonical, write-checked) and
// replaces the file through a temporary file. colours[i] and matches[i] (either list may be
// shorter) belong to edits[i]: a match whose count of text objects agrees with the content's
// text-showing operations removes exactly those objects' glyphs; otherwise the glyphs whose
// baseline and extent lie in the edit's rectangle go. Errors (AppError::pdf): the loader's;
// "PageIndexOutOfBounds" for a page the file does not have; the object library's text for
// content that cannot be read or written; the save's cause.
[[nodiscard]] Result<void> rewrite_page_text_fallback(
    const std::string& path, std::uint32_t page_index, const std::vector<TextEditPayload>& edits,
    const std::vector<std::optional<Rgb>>& colours,
    const std::vector<std::optional<MatchedTextObjects>>& matches);

}  // namespace quiva::text
