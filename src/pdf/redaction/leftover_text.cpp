#include "pdf/redaction/leftover_text.h"

#include <climits>

#include "core/unicode.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"

namespace quiva {

namespace {

bool centre_inside(const AreaRect& a, double left, double right, double bottom, double top) {
  const double x = (left + right) / 2, y = (bottom + top) / 2;
  const double x0 = std::min(a.x0, a.x1), x1 = std::max(a.x0, a.x1);
  const double y0 = std::min(a.y0, a.y1), y1 = std::max(a.y0, a.y1);
  return x > x0 && x < x1 && y > y0 && y < y1;
}

}  // namespace

Result<std::optional<LeftoverText>> find_text_left_under_areas(
    const std::string& pdf, const std::vector<PageAreas>& pages) {
  std::optional<LeftoverText> none;
  if (pages.empty()) return none;
  auto guard = lock_pdfium();
  if (!guard) return fail(pdfium_unavailable());
  const PdfiumApi& api = guard->api();
  if (pdf.size() > static_cast<std::size_t>(INT_MAX))
    return fail(AppError::pdf(pdfium_error_text(FPDF_ERR_FILE)));
  DocumentPtr doc = adopt_document(
      api, api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr));
  if (!doc) return fail(AppError::pdf(pdfium_load_error_text(api)));
  const int count = api.FPDF_GetPageCount(doc.get());
  for (const PageAreas& p : pages) {
    if (p.areas.empty()) continue;
    if (p.page >= static_cast<std::uint64_t>(count > 0 ? count : 0))
      return fail(
          AppError::pdf(pdfium_page_error_text(api, static_cast<std::uint32_t>(p.page), count)));
    PagePtr page = load_page(api, doc, static_cast<int>(p.page));
    if (!page)
      return fail(
          AppError::pdf(pdfium_page_error_text(api, static_cast<std::uint32_t>(p.page), count)));
    TextPagePtr text = load_text_page(api, page);
    if (!text)
      return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot read the text layer")));
    const int n = api.FPDFText_CountChars(text.get());
    for (int i = 0; i < n; ++i) {
      if (api.FPDFText_IsGenerated(text.get(), i) == 1) continue;
      const unsigned int u = api.FPDFText_GetUnicode(text.get(), i);
      if (u == 0 || (u <= 0x10FFFF && is_white_space(static_cast<char32_t>(u)))) continue;
      double left = 0, right = 0, bottom = 0, top = 0;
      if (!api.FPDFText_GetCharBox(text.get(), i, &left, &right, &bottom, &top)) continue;
      for (std::size_t a = 0; a < p.areas.size(); ++a) {
        if (centre_inside(p.areas[a], left, right, bottom, top)) {
          LeftoverText found{p.page, a};
          if (!none || found.area < none->area) none = found;
        }
      }
    }
    if (none) return none;
  }
  return none;
}

}  // namespace quiva
