// Times the text commands on one PDF: search_pdf for a query over the whole document and
// get_text_blocks for every page, each the best of N runs, in seconds.
//
// usage: text_bench PDF QUERY RUNS search|blocks|extract
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/text/commands.h"

namespace {

int page_count(const std::string& path) {
  auto guard = quiva::lock_pdfium();
  if (!guard) return -1;
  auto doc = quiva::open_document(guard->api(), path);
  if (!doc) return -1;
  return guard->api().FPDF_GetPageCount(doc->get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PDF QUERY RUNS search|blocks|extract\n", argv[0]);
    return 2;
  }
  const std::string pdf = argv[1];
  const std::string query = argv[2];
  const int runs = std::max(1, std::atoi(argv[3]));
  const std::string what = argv[4];
  quiva::register_pdfium_dir({QUIVA_BIN_DIR});
  const int pages = page_count(pdf);
  if (pages < 0) {
    std::fprintf(stderr, "cannot open %s through the engine\n", pdf.c_str());
    return 1;
  }

  double best = 1e300;
  std::size_t items = 0;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    items = 0;
    if (what == "search") {
      auto hits = quiva::search_pdf(pdf, query, "contains");
      if (!hits) return 1;
      items = hits->size();
    } else if (what == "blocks") {
      for (int p = 0; p < pages; ++p) {
        auto blocks = quiva::get_text_blocks(pdf, static_cast<std::uint32_t>(p));
        if (!blocks) return 1;
        items += blocks->size();
      }
    } else {
      for (int p = 0; p < pages; ++p) {
        auto text = quiva::extract_page_text(pdf, static_cast<std::uint32_t>(p));
        if (!text) return 1;
        items += text->size();
      }
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, s);
  }
  std::printf("%s pages=%d items=%zu best %.4f s\n", what.c_str(), pages, items, best);
  return 0;
}
