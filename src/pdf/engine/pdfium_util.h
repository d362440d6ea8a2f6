// Small helpers around the PDFium C interface: the text of FPDF_GetLastError() codes, and the
// two-call string protocol (ask for the size, then fill a buffer) with UTF-16LE decoding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"  // the UTF-16 codec: utf16_to_utf8_strict, utf8_to_utf16, ...
#include "pdf/engine/pdfium.h"

namespace quiva {

// The engine's name for an FPDF_GetLastError() code, for example FPDF_ERR_FORMAT ->
// "Format error: not a PDF or corrupted". The engine's own codes (QUIVA_ENGINE_ERR_*) give the
// text of PdfEngineError::from_engine_code; any other code gives "Unknown error (code N)".
// A failure is never reported with this text alone: the two functions below add what failed.
std::string pdfium_error_text(unsigned long code);

// Why a document could not be loaded (FPDF_LoadCustomDocument, FPDF_LoadMemDocument returned
// null). The loaders are the only calls that set FPDF_GetLastError on a failure, so the code
// is read: a code that names a cause gives its text as it is ("Password required or
// incorrect"); one that names none (unknown, "no error", a code outside the table) gives
// "Cannot load the document: Unknown error" (with " (code N)" for a code outside the table).
std::string pdfium_load_error_text(const PdfiumApi& api);

// Why any other call failed, led by `what` (for example "Cannot create a new document"):
// `what` + ": " + the cause. Such calls leave FPDF_GetLastError as an earlier failure set it
// (a password refused long before), so the code is read only for the engine's own codes, which
// the failing call itself set (a time-out, the memory it could not reserve); otherwise the
// cause is pdfium_error_text(kind).
std::string pdfium_call_error_text(const PdfiumApi& api, std::string_view what,
                                   unsigned long kind = FPDF_ERR_UNKNOWN);

// Why page `index` of a document of `count` pages could not be loaded (FPDF_LoadPage returned
// null): "Invalid page index {index} (document has {count} pages)" for an index at or past
// the end, otherwise pdfium_call_error_text(api, "Cannot load page index {index}",
// FPDF_ERR_PAGE), e.g. "Cannot load page index 2: Page not found or content error".
std::string pdfium_page_error_text(const PdfiumApi& api, std::uint32_t index, int count);

// Removes every U+0000 at the end.
void strip_trailing_nuls(std::u16string& text);

// The two-call protocol of exports that fill a byte buffer with UTF-16LE text and its NUL
// terminator and return the needed size in bytes (FPDF_GetMetaText, FPDFBookmark_GetTitle,
// FPDFTextObj_GetText, ...): `call(void* buffer, unsigned long buflen)` is called once with no
// buffer and once with a buffer of the reported size. Returns the code units without the
// trailing NULs; a size of 0 gives the empty text.
template <typename Call>
std::u16string read_utf16_bytes(Call&& call) {
  const unsigned long needed = static_cast<unsigned long>(call(nullptr, 0UL));
  if (needed < 2) return {};
  std::u16string out((needed + 1) / 2, u'\0');
  const unsigned long written =
      static_cast<unsigned long>(call(static_cast<void*>(out.data()), out.size() * 2));
  // A second answer larger than the first would mean the buffer was too small: keep what fits.
  out.resize(std::min<std::size_t>(out.size(), written / 2));
  strip_trailing_nuls(out);
  return out;
}

// The same protocol for exports that fill a char buffer (FPDFFont_GetBaseFontName,
// FPDFText_GetFontInfo, ...): `call(char* buffer, length)` returns the size with its NUL.
template <typename Call>
std::string read_char_bytes(Call&& call) {
  const std::size_t needed = static_cast<std::size_t>(call(nullptr, 0));
  if (needed == 0) return {};
  std::string out(needed, '\0');
  const std::size_t written = static_cast<std::size_t>(call(out.data(), needed));
  out.resize(std::min(out.size(), written));
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// A document information entry ("Title", "Author", ...) as UTF-8; "" when missing or empty.
std::string pdfium_meta_text(const PdfiumApi& api, FPDF_DOCUMENT doc, const char* tag);

// An outline item's title as UTF-8; "" when it has none.
std::string pdfium_bookmark_title(const PdfiumApi& api, FPDF_BOOKMARK bookmark);

// `count` characters of a text page from `start` (FPDFText_GetText), as UTF-16 without the
// trailing NULs; empty when the range is empty or invalid.
std::u16string pdfium_text_range(const PdfiumApi& api, FPDF_TEXTPAGE text_page, int start,
                                 int count);

}  // namespace quiva
