// Times the engine on one PDF: open it through a file reader, then render every page at the
// given resolution and extract every page's text. Prints the best of several runs.
//
// usage: engine_bench FILE [DPI] [RUNS] [render|text|all] [bgra|bgrx]
// bgra (the default) is what the application renders into; bgrx has no alpha channel, as
// mutool's and pdftoppm's RGB output, and takes PDFium's cheaper compositing path.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdfium/fpdf_types.h"

namespace {

struct Api {
#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret(*name) params = nullptr;
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT
};

struct Reader {
  std::FILE* file;
  static int get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long n) {
    auto* self = static_cast<Reader*>(param);
    if (std::fseek(self->file, static_cast<long>(pos), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, self->file) == n ? 1 : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [DPI] [RUNS] [render|text|all] [bgra|bgrx]\n", argv[0]);
    return 2;
  }
  const double dpi = argc > 2 ? std::atof(argv[2]) : 150.0;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string mode = argc > 4 ? argv[4] : "all";
  const bool render = mode != "text", text = mode != "render";
  const std::string pixels = argc > 5 ? argv[5] : "bgra";
  const int format = pixels == "bgrx" ? FPDFBitmap_BGRx : FPDFBitmap_BGRA;

  const char* dir = std::getenv("QUIVA_BIN_DIR");
  const std::string lib = std::string(dir && *dir ? dir : QUIVA_BIN_DIR) + "/libpdfium.so";
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
    return 1;
  }
  Api api;
#define QUIVA_FPDF_EXPORT(ret, name, params, args)                  \
  api.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name)); \
  if (!api.name) {                                                  \
    std::fprintf(stderr, "missing export %s\n", #name);             \
    return 1;                                                       \
  }
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT
  api.FPDF_InitLibrary();

  double best = 1e30;
  int pages = 0;
  size_t chars = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    Reader reader{std::fopen(argv[1], "rb")};
    if (!reader.file) {
      std::perror(argv[1]);
      return 1;
    }
    std::fseek(reader.file, 0, SEEK_END);
    FPDF_FILEACCESS access{static_cast<unsigned long>(std::ftell(reader.file)), &Reader::get_block,
                           &reader};
    FPDF_DOCUMENT doc = api.FPDF_LoadCustomDocument(&access, nullptr);
    if (!doc) {
      std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], api.FPDF_GetLastError());
      return 1;
    }
    pages = api.FPDF_GetPageCount(doc);
    chars = 0;
    std::vector<unsigned short> buf;
    for (int i = 0; i < pages; ++i) {
      FPDF_PAGE page = api.FPDF_LoadPage(doc, i);
      if (!page) continue;
      if (render) {
        const int w = static_cast<int>(api.FPDF_GetPageWidthF(page) * dpi / 72.0 + 0.5);
        const int h = static_cast<int>(api.FPDF_GetPageHeightF(page) * dpi / 72.0 + 0.5);
        FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(w, h, format, nullptr, 0);
        api.FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
        api.FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, FPDF_ANNOT);
        api.FPDFBitmap_Destroy(bmp);
      }
      if (text) {
        FPDF_TEXTPAGE tp = api.FPDFText_LoadPage(page);
        const int n = api.FPDFText_CountChars(tp);
        if (n > 0) {
          buf.resize(static_cast<size_t>(n) + 1);
          chars += static_cast<size_t>(std::max(0, api.FPDFText_GetText(tp, 0, n, buf.data())));
        }
        api.FPDFText_ClosePage(tp);
      }
      api.FPDF_ClosePage(page);
    }
    api.FPDF_CloseDocument(doc);
    std::fclose(reader.file);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, s);
  }
  std::printf("engine %s (%s): %d pages, %zu characters, best of %d runs: %.3f s\n", mode.c_str(),
              pixels.c_str(), pages, chars, runs, best);
  return 0;
}
