#include "pdf/engine/pdfium_util.h"

#include <cstdint>

#include "core/unicode.h"

namespace quiva {

namespace {

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes `text`; an unpaired surrogate becomes U+FFFD, or stops the decoding when `strict`.
bool decode(std::u16string_view text, bool strict, std::string& out) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (is_high(u) || is_low(u)) {
      if (strict) return false;
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}

}  // namespace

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
      return "Unknown error (code " + std::to_string(code) + ")";
  }
}

std::string pdfium_last_error_text(const PdfiumApi& api) {
  return pdfium_error_text(api.FPDF_GetLastError());
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
  std::string out;
  if (!decode(text, true, out)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
  std::string out;
  decode(text, false, out);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto cont = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  while (i < text.size()) {
    const unsigned char b = byte(i);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      cp = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      const char32_t c = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
      // Overlong forms and encoded surrogates are not valid UTF-8.
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
        cp = c;
        len = 3;
      }
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      const char32_t c = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                         ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
      if (c >= 0x10000 && c <= 0x10FFFF) {
        cp = c;
        len = 4;
      }
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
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
