#include "pdf/engine/text_chars.h"

#include <algorithm>
#include <cstring>

namespace quiva {

namespace {

// The bytes the names of a page's fonts usually take; a page with more asks again.
constexpr unsigned long kNameBufferStart = 4096;

}  // namespace

TextPageChars read_text_page_chars_one_by_one(const PdfiumApi& api, FPDF_TEXTPAGE tp, int count) {
  TextPageChars out;
  if (count <= 0) return out;
  out.chars.resize(static_cast<std::size_t>(count));
  std::vector<char> buffer(256);
  std::string_view last;  // the bytes of the last name added to out.names
  std::uint32_t last_offset = 0;
  for (int i = 0; i < count; ++i) {
    FPDF_CHARINFO& c = out.chars[static_cast<std::size_t>(i)];
    c.unicode = api.FPDFText_GetUnicode(tp, i);
    if (api.FPDFText_IsGenerated(tp, i) == 1) c.flags |= FPDF_CHARINFO_GENERATED;
    if (api.FPDFText_GetCharBox(tp, i, &c.left, &c.right, &c.bottom, &c.top)) {
      c.flags |= FPDF_CHARINFO_HAS_BOX;
    } else {
      c.left = c.right = c.bottom = c.top = 0;
    }
    if (api.FPDFText_GetCharOrigin(tp, i, &c.origin_x, &c.origin_y)) {
      c.flags |= FPDF_CHARINFO_HAS_ORIGIN;
    } else {
      c.origin_x = c.origin_y = 0;
    }
    c.font_size = api.FPDFText_GetFontSize(tp, i);
    if (api.FPDFText_GetMatrix(tp, i, &c.matrix)) {
      c.flags |= FPDF_CHARINFO_HAS_MATRIX;
    } else {
      c.matrix = FS_MATRIX{};
    }
    if (api.FPDFText_GetFillColor(tp, i, &c.fill_r, &c.fill_g, &c.fill_b, &c.fill_a)) {
      c.flags |= FPDF_CHARINFO_HAS_FILL;
    } else {
      c.fill_r = c.fill_g = c.fill_b = c.fill_a = 0;
    }
    unsigned long needed = api.FPDFText_GetFontInfo(
        tp, i, buffer.data(), static_cast<unsigned long>(buffer.size()), &c.font_flags);
    if (needed == 0) continue;
    if (needed > buffer.size()) {
      buffer.assign(needed, '\0');
      needed = std::min(needed, api.FPDFText_GetFontInfo(tp, i, buffer.data(), needed, nullptr));
    }
    const std::string_view bytes(buffer.data(), needed);
    if (bytes != last) {
      last_offset = static_cast<std::uint32_t>(out.names.size());
      out.names.append(bytes);
      last = std::string_view(out.names).substr(last_offset);
    }
    c.font_name_offset = last_offset;
    c.font_name_length = static_cast<std::uint32_t>(needed);
  }
  return out;
}

std::optional<TextPageChars> read_text_page_chars(const PdfiumApi& api, FPDF_TEXTPAGE tp,
                                                  int count) {
  if (api.FPDFText_GetCharInfoBatch == nullptr)
    return read_text_page_chars_one_by_one(api, tp, count);
  TextPageChars out;
  if (count <= 0) return out;
  out.chars.resize(static_cast<std::size_t>(count));
  out.names.resize(kNameBufferStart);
  for (;;) {
    unsigned long needed = 0;
    const int read = api.FPDFText_GetCharInfoBatch(tp, 0, count, out.chars.data(), out.names.data(),
                                                   out.names.size(), &needed);
    if (read < 0) return std::nullopt;
    if (needed > out.names.size()) {
      out.names.resize(needed);
      continue;
    }
    out.chars.resize(static_cast<std::size_t>(read));
    out.names.resize(needed);
    return out;
  }
}

}  // namespace quiva
