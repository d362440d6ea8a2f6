// A small program that binds libpdfium.so in a process of its own, for the engine tests that
// need a fresh process: a call budget set through the environment (read once per process), or
// an address-space limit set before the library reserves anything.
//
//   engine_probe render FILE   renders the first page of FILE with its forms, then a small
//                              healthy page; prints "first=<ok|failed> error=<code> ms=<n>"
//                              and "second=<ok|failed>"
//   engine_probe open          opens a small document; prints "open=<ok|failed> error=<code>"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/engine_api.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace {

// The first error any step reports, 0 when none did.
unsigned long g_first_error = 0;

void note(const engine_test::Api& a) {
  const unsigned long e = a.FPDF_GetLastError();
  if (!g_first_error && e) g_first_error = e;
}

bool render_first_page(const engine_test::Api& a, const std::string& pdf, bool forms) {
  FPDF_DOCUMENT doc = a.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  note(a);
  if (!doc) return false;
  bool ok = false;
  FPDF_FORMFILLINFO info{};
  info.version = 2;
  FPDF_FORMHANDLE form = forms ? a.FPDFDOC_InitFormFillEnvironment(doc, &info) : nullptr;
  if (forms) note(a);
  FPDF_PAGE page = a.FPDF_LoadPage(doc, 0);
  note(a);
  if (page) {
    if (form) a.FORM_OnAfterLoadPage(page, form), note(a);
    FPDF_BITMAP bmp = a.FPDFBitmap_Create(200, 200, 1);
    if (bmp) {
      a.FPDFBitmap_FillRect(bmp, 0, 0, 200, 200, 0xffffffff);
      a.FPDF_RenderPageBitmap(bmp, page, 0, 0, 200, 200, 0, FPDF_ANNOT);
      note(a);
      if (form) a.FPDF_FFLDraw(form, bmp, page, 0, 0, 200, 200, 0, FPDF_ANNOT), note(a);
      // A trap on the way leaves the handles stale: their sizes then read 0.
      ok = a.FPDFBitmap_GetWidth(bmp) == 200 && a.FPDF_GetPageWidthF(page) > 0;
      a.FPDFBitmap_Destroy(bmp);
    }
    if (form) a.FORM_OnBeforeClosePage(page, form), note(a);
    a.FPDF_ClosePage(page);
  }
  if (form) a.FPDFDOC_ExitFormFillEnvironment(form), note(a);
  a.FPDF_CloseDocument(doc);
  return ok && !g_first_error;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const engine_test::Api* api = engine_test::api(&error);
  if (!api) {
    std::printf("bind=failed %s\n", error.c_str());
    return 2;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string healthy =
      quiva::testing_support::pages_pdf({"BT /F1 12 Tf 10 10 Td (ok) Tj ET"});
  if (mode == "render" && argc > 2) {
    const std::string pdf = quiva::testing_support::read_file(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const bool first = render_first_page(*api, pdf, true);
    const unsigned long code = g_first_error;
    g_first_error = 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("first=%s error=%lu ms=%lld\n", first ? "ok" : "failed", code,
                static_cast<long long>(ms));
    std::printf("second=%s\n", render_first_page(*api, healthy, false) ? "ok" : "failed");
    return 0;
  }
  if (mode == "open") {
    FPDF_DOCUMENT doc =
        api->FPDF_LoadMemDocument(healthy.data(), static_cast<int>(healthy.size()), nullptr);
    std::printf("open=%s error=%lu\n", doc ? "ok" : "failed", api->FPDF_GetLastError());
    if (doc) api->FPDF_CloseDocument(doc);
    return 0;
  }
  std::fprintf(stderr, "usage: engine_probe render FILE | open\n");
  return 2;
}
