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

std::string pdfium_load_error_text(const PdfiumApi& api) {
  const unsigned long code = api.FPDF_GetLastError();
  switch (code) {
    case FPDF_ERR_FILE:
    case FPDF_ERR_FORMAT:
    case FPDF_ERR_PASSWORD:
    case FPDF_ERR_SECURITY:
    case FPDF_ERR_PAGE:
      return pdfium_error_text(code);
    case FPDF_ERR_SUCCESS:
      // A refusal that set no code (the adapter gave up before the engine could say why).
      return "Cannot load the document: " + pdfium_error_text(FPDF_ERR_UNKNOWN);
    default:
      if (auto engine = PdfEngineError::from_engine_code(code)) return engine->message();
      return "Cannot load the document: " + pdfium_error_text(code);
  }
}

std::string pdfium_call_error_text(const PdfiumApi& api, std::string_view what,
                                   unsigned long kind) {
  std::string text(what);
  text += ": ";
  if (auto engine = PdfEngineError::from_engine_code(api.FPDF_GetLastError())) {
    text += engine->message();
  } else {
    text += pdfium_error_text(kind == FPDF_ERR_SUCCESS ? FPDF_ERR_UNKNOWN : kind);
  }
  return text;
}

std::string pdfium_page_error_text(const PdfiumApi& api, std::uint32_t index, int count) {
  const std::uint32_t pages = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  if (index >= pages) return PdfEngineError::invalid_page_index(index, pages).message();
  return pdfium_call_error_text(api, "Cannot load page index " + std::to_string(index),
                                FPDF_ERR_PAGE);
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
