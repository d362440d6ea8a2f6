// The characters of a text page with what the text commands read of each: code, box, origin,
// size, matrix, fill colour and font name. One engine call reads them all where the library
// has FPDFText_GetCharInfoBatch; otherwise each getter is called for each character, with the
// same answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/engine/pdfium.h"

namespace quiva {

struct TextPageChars {
  std::vector<FPDF_CHARINFO> chars;  // in the text page's order
  std::string names;                 // the font names' bytes the characters point into

  // The font name of `c` as FPDFText_GetFontInfo gives it, without its trailing NULs.
  std::string_view font_name(const FPDF_CHARINFO& c) const {
    if (c.font_name_length == 0 ||
        std::uint64_t{c.font_name_offset} + c.font_name_length > names.size())
      return {};
    std::string_view name(names.data() + c.font_name_offset, c.font_name_length);
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    return name;
  }
};

// Characters 0 .. count - 1 of `text_page` (count from FPDFText_CountChars). std::nullopt when
// the engine could not read them (the batch call failed: a fault or a time-out, which
// FPDF_GetLastError tells).
[[nodiscard]] std::optional<TextPageChars> read_text_page_chars(const PdfiumApi& api,
                                                                FPDF_TEXTPAGE text_page, int count);

// The same through the per-character getters alone, as for a library without the batch call.
[[nodiscard]] TextPageChars read_text_page_chars_one_by_one(const PdfiumApi& api,
                                                            FPDF_TEXTPAGE text_page, int count);

}  // namespace quiva
