#include "pdf/engine/pdfium_util.h"

#include <cstdint>

#include "core/unicode.h"
#include "pdf/engine/engine_error.h"

namespace quiva {

std::string pdfium_error_text(unsigned long code) {
  switch (code) {
    case FPDF_ERR_SUCCESS:
      return "No error";
    case FPDF_ERR_UNKNOWN:
      return "Unknown error";
    case FPDF_ERR_FILE:
      return "File not found or could not be opened";
    case FPDF_ERR_FORMAT:
      return "Format error: not a PDF or corrupted";
    case FPDF_ERR_PASSWORD:
      return "Password required or incorrect";
    case FPDF_ERR_SECURITY:
      return "Unsupported security scheme";
    case FPDF_ERR_PAGE:
      return "Page not found or content error";
    default:
      if (auto engine = PdfEngineError::from_engine_code(code)) return engine->message();
      return "Unknown error (code " + std::to_string(code) + ")";
  }
}

std::string pdfium_last_error_text(const PdfiumApi& api) {
  return pdfium_error_text(api.FPDF_GetLastError());
}

void strip_trailing_nuls(std::u16string& text) {
  while (!text.empty() && text.back() == u'\0') text.pop_back();
}

std::string pdfium_meta_text(const PdfiumApi& api, FPDF_DOCUMENT doc, const char* tag) {
  return utf16_to_utf8_lossy(read_utf16_bytes([&](void* buffer, unsigned long length) {
    return api.FPDF_GetMetaText(doc, tag, buffer, length);
  }));
}

std::string pdfium_bookmark_title(const PdfiumApi& api, FPDF_BOOKMARK bookmark) {
  return utf16_to_utf8_lossy(read_utf16_bytes([&](void* buffer, unsigned long length) {
    return api.FPDFBookmark_GetTitle(bookmark, buffer, length);
  }));
}

std::u16string pdfium_text_range(const PdfiumApi& api, FPDF_TEXTPAGE text_page, int start,
                                 int count) {
  if (count <= 0 || start < 0 || count == std::numeric_limits<int>::max()) return {};
  // FPDFText_GetText writes `count` characters and a NUL terminator.
  std::u16string out(static_cast<std::size_t>(count) + 1, u'\0');
  const int written =
      api.FPDFText_GetText(text_page, start, count, reinterpret_cast<unsigned short*>(out.data()));
  if (written <= 0) return {};
  out.resize(std::min(out.size(), static_cast<std::size_t>(written)));
  strip_trailing_nuls(out);
  return out;
}

}  // namespace quiva
