// Renders every page of a PDF through the render_page body in one process, one call per page,
// as the viewer does (each call opens the document afresh), and prints the wall time.
//
// usage: document_bench FILE.pdf [SCALE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/document/document.h"
#include "pdf/engine/pdfium.h"
#include "pdf/render/render.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: document_bench FILE.pdf [SCALE]\n");
    return 2;
  }
  const std::string path = argv[1];
  const float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.5f;
  quiva::register_pdfium_dir({QUIVA_BIN_DIR});

  auto info = quiva::read_document_info(path);
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().message().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < info->page_count; ++i) {
    auto page = quiva::render_page(path, i, quiva::RenderOptions{scale});
    if (!page) {
      std::fprintf(stderr, "page %u: %s\n", i, page.error().message().c_str());
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("render_page x%u at scale %.2f: %.3f s\n", info->page_count, scale, seconds);
  return 0;
}
