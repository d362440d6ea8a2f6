// The engine library through its C interface, bound at run time like the application binds
// it: loading through the streaming reader, rendering, text, saving, and the sandbox's
// recovery from traps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_api.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using engine_test::Api;
using quiva::testing_support::first_extra_object;
using quiva::testing_support::pages_pdf;
using quiva::testing_support::pdf_from_objects;
using quiva::testing_support::quote;
using quiva::testing_support::run_shell;
using quiva::testing_support::ScratchDir;
using quiva::testing_support::stream_object;

namespace {

const Api& A() {
  std::string error;
  const Api* api = engine_test::api(&error);
  if (!api) {
    ADD_FAILURE() << "cannot bind " << engine_test::library_path() << ": " << error;
    std::abort();
  }
  return *api;
}

// A reader over a file on disk that counts what PDFium asks for.
struct FileReader {
  std::FILE* file = nullptr;
  unsigned long size = 0;
  unsigned long bytes_read = 0;
  unsigned long calls = 0;
  bool fail = false;
  FPDF_FILEACCESS access{};

  explicit FileReader(const fs::path& path) {
    file = std::fopen(path.c_str(), "rb");
    if (file) {
      std::fseek(file, 0, SEEK_END);
      size = static_cast<unsigned long>(std::ftell(file));
    }
    access.m_FileLen = size;
    access.m_GetBlock = &FileReader::get_block;
    access.m_Param = this;
  }
  ~FileReader() {
    if (file) std::fclose(file);
  }
  static int get_block(void* param, unsigned long position, unsigned char* buf, unsigned long n) {
    auto* self = static_cast<FileReader*>(param);
    if (self->fail) return 0;
    ++self->calls;
    self->bytes_read += n;
    if (std::fseek(self->file, static_cast<long>(position), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, self->file) == n ? 1 : 0;
  }
};

// A memory sink for FPDF_SaveAsCopy: FPDF_FILEWRITE first, so PDFium's pointer is ours.
struct MemoryWriter : FPDF_FILEWRITE {
  std::string data;
  bool fail = false;
  int calls = 0;
  MemoryWriter() {
    version = 1;
    WriteBlock = [](FPDF_FILEWRITE* self, const void* block, unsigned long size) -> int {
      auto* me = static_cast<MemoryWriter*>(self);
      ++me->calls;
      if (me->fail) return 0;
      me->data.append(static_cast<const char*>(block), size);
      return 1;
    };
  }
};

struct Rgb {
  int r, g, b;
};

// Renders a page at 72 dpi onto white, BGRA, and returns the pixels as RGB.
std::vector<Rgb> render_rgb(FPDF_PAGE page, int width, int height, int flags = FPDF_ANNOT) {
  const Api& api = A();
  FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0);
  EXPECT_NE(bmp, nullptr);
  if (!bmp) return {};
  api.FPDFBitmap_FillRect(bmp, 0, 0, width, height, 0xFFFFFFFF);
  api.FPDF_RenderPageBitmap(bmp, page, 0, 0, width, height, 0, flags);
  const auto* px = static_cast<const uint8_t*>(api.FPDFBitmap_GetBuffer(bmp));
  const int stride = api.FPDFBitmap_GetStride(bmp);
  std::vector<Rgb> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = px + y * stride + x * 4;
      out.push_back({p[2], p[1], p[0]});
    }
  api.FPDFBitmap_Destroy(bmp);
  return out;
}

std::u16string text_of(FPDF_TEXTPAGE tp) {
  const Api& api = A();
  const int n = api.FPDFText_CountChars(tp);
  if (n <= 0) return {};
  std::vector<unsigned short> buf(n + 1);
  const int got = api.FPDFText_GetText(tp, 0, n, buf.data());
  return std::u16string(buf.begin(), buf.begin() + (got > 0 ? got - 1 : 0));
}

const char* kShapes =
    "1 0 0 rg 10 10 50 50 re f\n"          // red square, lower left
    "0 0 1 rg 120 40 60 50 re f\n"         // blue box, upper right
    "0 0.5 0 RG 4 w 0 0 m 200 100 l S\n";  // green diagonal

const char* kHello = "BT /F1 24 Tf 10 40 Td (Hello Quiva) Tj ET\n";

struct Document {
  std::unique_ptr<FileReader> reader;
  FPDF_DOCUMENT doc = nullptr;
};

Document open_file(const fs::path& path) {
  Document d;
  d.reader = std::make_unique<FileReader>(path);
  d.doc = A().FPDF_LoadCustomDocument(&d.reader->access, nullptr);
  return d;
}

// A handle of the live instance that points nowhere valid inside the sandbox: a documented
// call given it makes PDFium read unmapped sandbox memory, which traps.
template <typename H>
H forged_from(H live) {
  return reinterpret_cast<H>((reinterpret_cast<uintptr_t>(live) & ~uintptr_t{0xffffffff}) |
                             uintptr_t{0xfffffff0});
}

}  // namespace

TEST(EngineLibrary, ExportsOnlyTheInterface) {
  ASSERT_NE(engine_test::api(), nullptr);
  const auto nm = run_shell("nm -D --defined-only " + quote(engine_test::library_path()));
  ASSERT_TRUE(nm.ok()) << nm.errors;
  int count = 0;
  for (std::string name : nm.lines) {
    name = name.substr(name.rfind(' ') + 1);
    SCOPED_TRACE(name);
    EXPECT_TRUE(name.rfind("FPDF", 0) == 0 || name.rfind("FORM_", 0) == 0);
    ++count;
  }
  EXPECT_GT(count, 50);
}

TEST(EngineDocument, StreamsFromAFileAndReadsOnlyWhatItNeeds) {
  // 300 pages with bulky content streams: opening it and one page in the middle must not
  // read the whole file.
  std::vector<std::string> contents;
  const std::string padding = "% " + std::string(4000, 'x') + "\n";
  for (int i = 0; i < 300; ++i)
    contents.push_back(padding + "BT /F1 12 Tf 10 40 Td (page " + std::to_string(i + 1) +
                       ") Tj ET\n");
  ScratchDir dir;
  Document d = open_file(dir.write("long.pdf", pages_pdf(contents)));
  ASSERT_NE(d.doc, nullptr) << "error " << A().FPDF_GetLastError();
  EXPECT_EQ(A().FPDF_GetPageCount(d.doc), 300);

  FPDF_PAGE page = A().FPDF_LoadPage(d.doc, 149);
  ASSERT_NE(page, nullptr);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(page);
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(text_of(tp), u"page 150");
  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(page);
  EXPECT_LT(d.reader->bytes_read, d.reader->size / 4)
      << d.reader->calls << " reads of " << d.reader->size << " bytes";
  A().FPDF_CloseDocument(d.doc);
}

TEST(EngineDocument, RefusedFilesReportTheirErrorKind) {
  struct Case {
    const char* name;
    std::string data;
    bool reader_fails;
    unsigned long error;
  };
  const std::vector<Case> cases = {
      {"not a PDF", std::string(2000, 'z'), false, FPDF_ERR_FORMAT},
      {"empty file", std::string(), false, FPDF_ERR_FORMAT},
      {"reader fails", pages_pdf({kHello}), true, FPDF_ERR_FORMAT},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileReader reader(dir.write("bad.pdf", c.data));
    reader.fail = c.reader_fails;
    FPDF_DOCUMENT doc = A().FPDF_LoadCustomDocument(&reader.access, nullptr);
    EXPECT_EQ(doc, nullptr);
    const unsigned long err = A().FPDF_GetLastError();
    EXPECT_TRUE(err == c.error || err == FPDF_ERR_FILE) << "error " << err;
    if (doc) A().FPDF_CloseDocument(doc);
  }
}

TEST(EngineRender, ProbesKnownPixels) {
  const std::string pdf = pages_pdf({kShapes});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_FLOAT_EQ(A().FPDF_GetPageWidthF(page), 200.0f);
  EXPECT_FLOAT_EQ(A().FPDF_GetPageHeightF(page), 100.0f);
  const auto px = render_rgb(page, 200, 100);
  ASSERT_EQ(px.size(), 200u * 100u);
  struct Probe {
    const char* name;
    int x, y;  // device pixels, origin top left
    Rgb want;
  };
  const Probe probes[] = {
      {"red square", 30, 70, {255, 0, 0}},
      {"blue box", 150, 30, {0, 0, 255}},
      {"white background", 100, 90, {255, 255, 255}},
      {"green line", 100, 50, {0, 128, 0}},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.name);
    const Rgb got = px[p.y * 200 + p.x];
    EXPECT_NEAR(got.r, p.want.r, 8);
    EXPECT_NEAR(got.g, p.want.g, 8);
    EXPECT_NEAR(got.b, p.want.b, 8);
  }
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineRender, ReverseByteOrderAndCallerBuffers) {
  const std::string pdf = pages_pdf({kShapes});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  // A bitmap over the caller's own buffer gets the drawing too; the flag swaps to R,G,B,A.
  std::vector<uint8_t> buffer(200 * 4 * 100, 0);
  FPDF_BITMAP bmp = A().FPDFBitmap_CreateEx(200, 100, FPDFBitmap_BGRA, buffer.data(), 200 * 4);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(A().FPDFBitmap_GetBuffer(bmp), buffer.data());
  A().FPDFBitmap_FillRect(bmp, 0, 0, 200, 100, 0xFFFFFFFF);
  A().FPDF_RenderPageBitmap(bmp, page, 0, 0, 200, 100, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  const uint8_t* red = &buffer[(70 * 200 + 30) * 4];
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 0);
  EXPECT_EQ(red[3], 255);
  const uint8_t* blue = &buffer[(30 * 200 + 150) * 4];
  EXPECT_EQ(blue[0], 0);
  EXPECT_EQ(blue[2], 255);
  A().FPDFBitmap_Destroy(bmp);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineRender, NewBitmapsStartClearAndWholeFillsReachEveryPixel) {
  const std::string pdf = pages_pdf({kShapes});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  const int w = 200, h = 100;
  // The bytes of pixel (x, y), B G R A.
  auto pixel = [&](FPDF_BITMAP bmp, int x, int y) {
    const auto* px = static_cast<const uint8_t*>(A().FPDFBitmap_GetBuffer(bmp));
    const uint8_t* p = px + y * A().FPDFBitmap_GetStride(bmp) + x * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // How many pixels differ from the given bytes (alpha ignored for BGRx).
  auto count_other = [&](FPDF_BITMAP bmp, int x0, int x1, std::array<int, 4> want, bool alpha) {
    int other = 0;
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < x1; ++x) {
        auto got = pixel(bmp, x, y);
        if (!alpha) got[3] = want[3];
        other += got != want ? 1 : 0;
      }
    return other;
  };
  for (const int format : {FPDFBitmap_BGRx, FPDFBitmap_BGRA}) {
    SCOPED_TRACE(format == FPDFBitmap_BGRx ? "BGRx" : "BGRA");
    const bool alpha = format == FPDFBitmap_BGRA;
    struct Fill {
      FPDF_DWORD color;
      std::array<int, 4> bytes;
    };
    const Fill fills[] = {{0xFFFFFFFF, {255, 255, 255, 255}},
                          {0xFF123456, {0x56, 0x34, 0x12, 255}},
                          {0xFF000000, {0, 0, 0, 255}}};
    for (const Fill& f : fills) {
      SCOPED_TRACE(f.color);
      FPDF_BITMAP bmp = A().FPDFBitmap_CreateEx(w, h, format, nullptr, 0);
      ASSERT_NE(bmp, nullptr);
      ASSERT_TRUE(A().FPDFBitmap_FillRect(bmp, 0, 0, w, h, f.color));
      EXPECT_EQ(count_other(bmp, 0, w, f.bytes, alpha), 0);
      A().FPDFBitmap_Destroy(bmp);
    }
    // Each first use of a new bitmap, made where the last one was filled, sees zeros where it
    // does not draw.
    enum Use { kReadBuffer, kRender, kFillLeftHalf };
    for (const Use use : {kReadBuffer, kRender, kFillLeftHalf}) {
      SCOPED_TRACE(use);
      FPDF_BITMAP old = A().FPDFBitmap_CreateEx(w, h, format, nullptr, 0);
      ASSERT_NE(old, nullptr);
      A().FPDFBitmap_FillRect(old, 0, 0, w, h, 0xFF123456);
      A().FPDFBitmap_Destroy(old);
      FPDF_BITMAP bmp = A().FPDFBitmap_CreateEx(w, h, format, nullptr, 0);
      ASSERT_NE(bmp, nullptr);
      if (use == kReadBuffer) {
        EXPECT_EQ(count_other(bmp, 0, w, {0, 0, 0, 0}, true), 0);
      } else if (use == kRender) {
        A().FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, FPDF_ANNOT);
        const auto background = pixel(bmp, 100, 90);
        EXPECT_EQ(background[0] + background[1] + background[2], 0);
        if (alpha) EXPECT_EQ(background[3], 0);
        const auto red = pixel(bmp, 30, 70);
        EXPECT_EQ(red[2], 255);
        EXPECT_EQ(red[0] + red[1], 0);
      } else {
        ASSERT_TRUE(A().FPDFBitmap_FillRect(bmp, 0, 0, w / 2, h, 0xFF0000FF));
        EXPECT_EQ(count_other(bmp, 0, w / 2, {255, 0, 0, 255}, alpha), 0);
        EXPECT_EQ(count_other(bmp, w / 2, w, {0, 0, 0, 0}, alpha), 0);
      }
      A().FPDFBitmap_Destroy(bmp);
    }
  }
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineRender, MatchesPopplerWithinTolerance) {
  if (!quiva::testing_support::have_tool("pdftoppm")) GTEST_SKIP() << "no pdftoppm";
  ScratchDir dir;
  const fs::path file = dir.write("shapes.pdf", pages_pdf({kShapes}));
  const auto pdftoppm =
      run_shell("pdftoppm -r 72 -singlefile " + quote(file.string()) + " " + quote(dir.str("ref")));
  ASSERT_TRUE(pdftoppm.ok()) << pdftoppm.errors;
  std::ifstream ppm(dir.path() / "ref.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  ppm >> magic >> w >> h >> maxval;
  ppm.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 100);
  std::vector<uint8_t> ref(static_cast<size_t>(w) * h * 3);
  ppm.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size()));

  Document d = open_file(file);
  ASSERT_NE(d.doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(d.doc, 0);
  const auto px = render_rgb(page, w, h);
  ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
  size_t differing = 0;
  double total = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    const int dr = std::abs(px[i].r - ref[3 * i]), dg = std::abs(px[i].g - ref[3 * i + 1]),
              db = std::abs(px[i].b - ref[3 * i + 2]);
    total += dr + dg + db;
    if (std::max({dr, dg, db}) > 64) ++differing;  // anti-aliasing differs only along edges
  }
  EXPECT_LT(total / (px.size() * 3.0), 4.0);
  EXPECT_LT(differing, px.size() / 50);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(d.doc);
}

TEST(EngineRender, DamagedImageIsSkippedWithoutLosingTheInstance) {
  // A JPEG that ends after its header: the decoder gives up through setjmp/longjmp inside the
  // sandbox, the page still draws and the document stays usable.
  const std::string jpeg =
      std::string(
          "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
          "\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
          "\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00",
          54) +
      std::string(16, '\x13');
  const int img = first_extra_object(1);
  const std::string pdf =
      pages_pdf({"q 80 0 0 80 100 10 cm /Im1 Do Q\n1 0 0 rg 10 10 50 50 re f\n"},
                "/XObject << /Im1 " + std::to_string(img) + " 0 R >>",
                {stream_object(jpeg,
                               "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace "
                               "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode")});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  const auto px = render_rgb(page, 200, 100);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(px[70 * 200 + 30].r, 255);
  EXPECT_EQ(px[70 * 200 + 30].g, 0);
  // Still the same instance: the handles work.
  EXPECT_EQ(A().FPDF_GetPageCount(doc), 1);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineForms, DrawsFormFieldsThroughTheFormFillEnvironment) {
  // A page with one check box widget whose appearance is a red square; the page content is
  // empty, so only the form layer can put red there.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /V /On /AS /On /F 4 "
      "/Rect [100 20 160 80] /P 3 0 R /AP << /N << /On 5 0 R >> >> >>",
      stream_object("1 0 0 rg 0 0 60 60 re f", "/Type /XObject /Subtype /Form /BBox [0 0 60 60]"),
      stream_object(""),
  };
  const std::string pdf = pdf_from_objects(objs);
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(A().FPDF_GetFormType(doc), FORMTYPE_ACRO_FORM);
  FPDF_FORMFILLINFO info{};
  info.version = 2;
  FPDF_FORMHANDLE form = A().FPDFDOC_InitFormFillEnvironment(doc, &info);
  ASSERT_NE(form, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  A().FORM_OnAfterLoadPage(page, form);

  FPDF_BITMAP bmp = A().FPDFBitmap_CreateEx(200, 100, FPDFBitmap_BGRA, nullptr, 0);
  A().FPDFBitmap_FillRect(bmp, 0, 0, 200, 100, 0xFFFFFFFF);
  A().FPDF_RenderPageBitmap(bmp, page, 0, 0, 200, 100, 0, 0);
  const auto* px = static_cast<const uint8_t*>(A().FPDFBitmap_GetBuffer(bmp));
  const int stride = A().FPDFBitmap_GetStride(bmp);
  const uint8_t* centre = px + 50 * stride + 130 * 4;  // BGRA
  EXPECT_EQ(centre[2], 255);
  EXPECT_EQ(centre[1], 255) << "the page layer alone draws no widget";
  A().FPDF_FFLDraw(form, bmp, page, 0, 0, 200, 100, 0, 0);
  EXPECT_EQ(centre[2], 255);
  EXPECT_LT(centre[1], 16) << "the form layer draws the widget's appearance";
  A().FPDFBitmap_Destroy(bmp);

  A().FORM_OnBeforeClosePage(page, form);
  A().FPDF_ClosePage(page);
  A().FPDFDOC_ExitFormFillEnvironment(form);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineText, ExtractsSearchesAndLocatesCharacters) {
  const std::string pdf = pages_pdf({kHello});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(page);
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(text_of(tp), u"Hello Quiva");
  EXPECT_EQ(A().FPDFText_GetUnicode(tp, 6), static_cast<unsigned>('Q'));
  EXPECT_NEAR(A().FPDFText_GetFontSize(tp, 0), 24.0, 0.01);

  double l = 0, r = 0, b = 0, t = 0;
  ASSERT_TRUE(A().FPDFText_GetCharBox(tp, 0, &l, &r, &b, &t));
  EXPECT_GT(l, 9.0);
  EXPECT_LT(l, 13.0);
  EXPECT_GT(r, l);
  EXPECT_GE(b, 38.0);
  EXPECT_GT(t, b);
  EXPECT_EQ(A().FPDFText_GetCharIndexAtPos(tp, (l + r) / 2, (b + t) / 2, 1, 1), 0);

  const unsigned short what[] = {'q', 'u', 'i', 'v', 'a', 0};
  FPDF_SCHHANDLE search = A().FPDFText_FindStart(tp, what, 0, 0);
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(A().FPDFText_FindNext(search));
  EXPECT_EQ(A().FPDFText_GetSchResultIndex(search), 6);
  EXPECT_EQ(A().FPDFText_GetSchCount(search), 5);
  EXPECT_FALSE(A().FPDFText_FindNext(search));
  A().FPDFText_FindClose(search);

  // The two-call protocol of the string getters: a size query, then the text.
  char font[64] = {};
  int flags = 0;
  const unsigned long needed = A().FPDFText_GetFontInfo(tp, 0, nullptr, 0, &flags);
  ASSERT_GT(needed, 1u);
  ASSERT_LT(needed, sizeof font);
  EXPECT_EQ(A().FPDFText_GetFontInfo(tp, 0, font, sizeof font, &flags), needed);
  EXPECT_NE(std::string(font).find("Helvetica"), std::string::npos) << font;

  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

// One call describes a range of characters as the per-character getters do; a range is
// clipped to the page; names that do not fit are reported by size; a bad handle fails.
TEST(EngineText, DescribesCharactersInOneCall) {
  ASSERT_NE(A().FPDFText_GetCharInfoBatch, nullptr);
  const std::string pdf = pages_pdf({kHello});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(page);
  ASSERT_NE(tp, nullptr);
  const int n = A().FPDFText_CountChars(tp);
  ASSERT_EQ(n, 11);

  std::vector<FPDF_CHARINFO> infos(16);
  char names[64] = {};
  unsigned long needed = 0;
  ASSERT_EQ(A().FPDFText_GetCharInfoBatch(tp, 0, 16, infos.data(), names, sizeof names, &needed),
            n);
  int flags = 0;
  char font[64] = {};
  const unsigned long font_length = A().FPDFText_GetFontInfo(tp, 0, font, sizeof font, &flags);
  EXPECT_EQ(needed, font_length);  // one font: its name once
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const FPDF_CHARINFO& c = infos[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.unicode, A().FPDFText_GetUnicode(tp, i));
    EXPECT_EQ((c.flags & FPDF_CHARINFO_GENERATED) != 0, A().FPDFText_IsGenerated(tp, i) == 1);
    double l = 0, r = 0, b = 0, t = 0, x = 0, y = 0;
    ASSERT_EQ((c.flags & FPDF_CHARINFO_HAS_BOX) != 0,
              A().FPDFText_GetCharBox(tp, i, &l, &r, &b, &t) != 0);
    EXPECT_EQ(std::vector<double>({c.left, c.right, c.bottom, c.top}),
              std::vector<double>({l, r, b, t}));
    ASSERT_TRUE(A().FPDFText_GetCharOrigin(tp, i, &x, &y));
    EXPECT_EQ(std::vector<double>({c.origin_x, c.origin_y}), std::vector<double>({x, y}));
    EXPECT_EQ(c.font_size, A().FPDFText_GetFontSize(tp, i));
    FS_MATRIX m{};
    ASSERT_TRUE(A().FPDFText_GetMatrix(tp, i, &m));
    EXPECT_EQ(std::vector<float>({c.matrix.a, c.matrix.d, c.matrix.e, c.matrix.f}),
              std::vector<float>({m.a, m.d, m.e, m.f}));
    unsigned fill[4] = {};
    ASSERT_TRUE(A().FPDFText_GetFillColor(tp, i, &fill[0], &fill[1], &fill[2], &fill[3]));
    EXPECT_EQ(std::vector<unsigned>({c.fill_r, c.fill_g, c.fill_b, c.fill_a}),
              std::vector<unsigned>(fill, fill + 4));
    EXPECT_EQ(c.font_flags, flags);
    EXPECT_EQ(c.font_name_length, font_length);
    EXPECT_EQ(std::string(names + c.font_name_offset, c.font_name_length),
              std::string(font, font_length));
  }

  // A range from the middle, one past the end, and a name buffer too small for the names.
  std::vector<FPDF_CHARINFO> tail(4);
  needed = 0;
  EXPECT_EQ(A().FPDFText_GetCharInfoBatch(tp, 9, 4, tail.data(), names, 2, &needed), 2);
  EXPECT_EQ(needed, font_length);
  EXPECT_EQ(tail[0].unicode, static_cast<unsigned>('v'));
  EXPECT_EQ(tail[1].unicode, static_cast<unsigned>('a'));
  EXPECT_EQ(A().FPDFText_GetCharInfoBatch(tp, n, 4, tail.data(), nullptr, 0, &needed), 0);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(A().FPDFText_GetCharInfoBatch(tp, -1, 4, tail.data(), nullptr, 0, &needed), -1);
  EXPECT_EQ(A().FPDFText_GetCharInfoBatch(tp, 0, 4, nullptr, nullptr, 0, &needed), -1);

  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}

TEST(EngineSave, SavesACopyThroughTheCallersWriterAndReloadsIt) {
  ScratchDir dir;
  Document d = open_file(dir.write("two.pdf", pages_pdf({kHello, kShapes})));
  ASSERT_NE(d.doc, nullptr);
  FPDF_PAGE extra = A().FPDFPage_New(d.doc, 2, 300, 400);
  ASSERT_NE(extra, nullptr);
  A().FPDF_ClosePage(extra);

  MemoryWriter writer;
  ASSERT_TRUE(A().FPDF_SaveAsCopy(d.doc, &writer, FPDF_NO_INCREMENTAL));
  ASSERT_GT(writer.data.size(), 100u);
  EXPECT_EQ(writer.data.rfind("%PDF-", 0), 0u);

  FPDF_DOCUMENT copy =
      A().FPDF_LoadMemDocument(writer.data.data(), static_cast<int>(writer.data.size()), nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(A().FPDF_GetPageCount(copy), 3);
  FS_SIZEF size{};
  ASSERT_TRUE(A().FPDF_GetPageSizeByIndexF(copy, 2, &size));
  EXPECT_FLOAT_EQ(size.width, 300.0f);
  EXPECT_FLOAT_EQ(size.height, 400.0f);
  FPDF_PAGE page = A().FPDF_LoadPage(copy, 0);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(page);
  EXPECT_EQ(text_of(tp), u"Hello Quiva");
  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(copy);

  // A sink that refuses blocks is asked all the same (PDFium buffers small outputs and does
  // not report a refused final block: callers must track their sink's failures), and the
  // document stays usable.
  MemoryWriter refusing;
  refusing.fail = true;
  A().FPDF_SaveAsCopy(d.doc, &refusing, 0);
  EXPECT_GT(refusing.calls, 0);
  EXPECT_EQ(A().FPDF_GetPageCount(d.doc), 3);
  A().FPDF_CloseDocument(d.doc);
}

TEST(EngineSave, ImportsPagesByIndex) {
  const std::string pdf = pages_pdf({kHello, kShapes, kHello});
  FPDF_DOCUMENT src = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  FPDF_DOCUMENT dest = A().FPDF_CreateNewDocument();
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dest, nullptr);
  const int order[] = {2, 0};
  ASSERT_TRUE(A().FPDF_ImportPagesByIndex(dest, src, order, 2, 0));
  EXPECT_EQ(A().FPDF_GetPageCount(dest), 2);
  FPDF_PAGE first = A().FPDF_LoadPage(dest, 0);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(first);
  EXPECT_EQ(text_of(tp), u"Hello Quiva");
  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(first);
  // An index the source does not have is refused.
  const int bad[] = {7};
  EXPECT_FALSE(A().FPDF_ImportPagesByIndex(dest, src, bad, 1, 2));
  A().FPDF_CloseDocument(dest);
  A().FPDF_CloseDocument(src);
}

class EngineTrap : public ::testing::TestWithParam<bool> {};

// A trap ends the call with a failure; the old instance's handles are refused; a fresh
// instance serves the next call. On the main thread and on a thread of its own.
TEST_P(EngineTrap, RecoversAndRefusesStaleHandles) {
  auto scenario = [] {
    const std::string pdf = pages_pdf({kHello});
    FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
    ASSERT_NE(doc, nullptr);
    FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr);
    FPDF_BITMAP bmp = A().FPDFBitmap_Create(20, 20, 1);
    ASSERT_NE(bmp, nullptr);
    auto* pixels = static_cast<uint8_t*>(A().FPDFBitmap_GetBuffer(bmp));
    ASSERT_NE(pixels, nullptr);
    FPDF_TEXTPAGE text = A().FPDFText_LoadPage(page);
    ASSERT_NE(text, nullptr);

    EXPECT_EQ(A().FPDF_GetPageCount(forged_from(doc)), 0);
    EXPECT_EQ(A().FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_UNKNOWN));

    // Stale handles fail (and do not reach the new instance).
    EXPECT_EQ(A().FPDF_GetPageCount(doc), 0);
    EXPECT_EQ(A().FPDF_LoadPage(doc, 0), nullptr);
    EXPECT_EQ(A().FPDFText_LoadPage(page), nullptr);
    FPDF_CHARINFO info{};
    unsigned long needed = 1;
    EXPECT_EQ(A().FPDFText_GetCharInfoBatch(text, 0, 1, &info, nullptr, 0, &needed), -1);
    EXPECT_EQ(needed, 0u);
    A().FPDFText_ClosePage(text);
    EXPECT_EQ(A().FPDF_GetPageWidthF(page), 0.0f);
    EXPECT_EQ(A().FPDFBitmap_GetWidth(bmp), 0);
    // The pixels the host was given stay readable until the bitmap is destroyed.
    pixels[0] = 7;
    EXPECT_EQ(pixels[0], 7);
    A().FPDFBitmap_Destroy(bmp);
    A().FPDF_ClosePage(page);
    A().FPDF_CloseDocument(doc);

    // The fresh instance works normally.
    FPDF_DOCUMENT again =
        A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, doc);
    EXPECT_EQ(A().FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_SUCCESS));
    EXPECT_EQ(A().FPDF_GetPageCount(again), 1);
    FPDF_PAGE p2 = A().FPDF_LoadPage(again, 0);
    FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(p2);
    EXPECT_EQ(text_of(tp), u"Hello Quiva");
    A().FPDFText_ClosePage(tp);
    A().FPDF_ClosePage(p2);
    A().FPDF_CloseDocument(again);
  };
  if (GetParam()) {
    std::thread worker(scenario);
    worker.join();
  } else {
    scenario();
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineTrap, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "OtherThread" : "MainThread";
});

TEST(EngineTrapDeathTest, AFaultOutsideTheSandboxStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The engine's fault handler is installed by now; a fault of the host is not its own.
        const std::string pdf = pages_pdf({kHello});
        FPDF_DOCUMENT doc =
            A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
        if (!doc) std::exit(3);
        volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t{16});
        *nowhere = 1;
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(EngineOverhead, CharBoxCallCost) {
  const std::string pdf = pages_pdf({kHello});
  FPDF_DOCUMENT doc = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  FPDF_PAGE page = A().FPDF_LoadPage(doc, 0);
  FPDF_TEXTPAGE tp = A().FPDFText_LoadPage(page);
  ASSERT_NE(tp, nullptr);
  const int n = A().FPDFText_CountChars(tp);
  ASSERT_GT(n, 0);
  constexpr int kCalls = 200000;
  double sum = 0, l, r, b, t;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    A().FPDFText_GetCharBox(tp, i % n, &l, &r, &b, &t);
    sum += l;
  }
  const auto ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("FPDFText_GetCharBox: %.0f ns per call (%d calls, checksum %.1f)\n", ns / kCalls,
              kCalls, sum);
  RecordProperty("char_box_ns", static_cast<int>(ns / kCalls));
  A().FPDFText_ClosePage(tp);
  A().FPDF_ClosePage(page);
  A().FPDF_CloseDocument(doc);
}
