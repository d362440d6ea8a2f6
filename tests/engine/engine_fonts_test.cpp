// Text in fonts a document names but does not embed: the engine draws it with the system's
// fonts (found through fontconfig), where poppler draws it, and a bold name gets a bold face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

using quiva::testing_support::build_pdf;
using quiva::testing_support::PdfDoc;
using quiva::testing_support::PdfPage;
using quiva::testing_support::quote;
using quiva::testing_support::ref;
using quiva::testing_support::run_shell;
using quiva::testing_support::ScratchDir;
using quiva::testing_support::stream_object;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 100;

const engine_test::Api& A() {
  std::string error;
  const engine_test::Api* api = engine_test::api(&error);
  if (!api) {
    ADD_FAILURE() << "cannot bind " << engine_test::library_path() << ": " << error;
    std::abort();
  }
  return *api;
}

// A grey image, one byte per pixel, and where it is dark.
struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> px;

  // Dark pixels (below half grey) in rows [top, bottom).
  int ink(int top = 0, int bottom = -1) const {
    if (bottom < 0) bottom = height;
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) n += px[static_cast<size_t>(y) * width + x] < 128;
    return n;
  }
  struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
  };
  Box ink_box() const {
    Box b{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (px[static_cast<size_t>(y) * width + x] < 128) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
};

Gray render_engine(const std::string& pdf) {
  const engine_test::Api& api = A();
  Gray g;
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  EXPECT_NE(doc, nullptr);
  if (!doc) return g;
  FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
  EXPECT_NE(page, nullptr);
  FPDF_BITMAP bmp = api.FPDFBitmap_Create(kWidth, kHeight, 0);
  api.FPDFBitmap_FillRect(bmp, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
  api.FPDF_RenderPageBitmap(bmp, page, 0, 0, kWidth, kHeight, 0, FPDF_ANNOT);
  const auto* buf = static_cast<const uint8_t*>(api.FPDFBitmap_GetBuffer(bmp));
  const int stride = api.FPDFBitmap_GetStride(bmp);
  g.width = kWidth;
  g.height = kHeight;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = buf + y * stride + x * 4;
      g.px.push_back(static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3));
    }
  api.FPDFBitmap_Destroy(bmp);
  api.FPDF_ClosePage(page);
  api.FPDF_CloseDocument(doc);
  return g;
}

// pdftoppm's rendering of the same page at 72 dpi; empty when it fails.
Gray render_poppler(const ScratchDir& dir, const std::string& pdf) {
  Gray g;
  const std::string file = dir.write("page.pdf", pdf);
  const auto run =
      run_shell("pdftoppm -r 72 -singlefile -gray " + quote(file) + " " + quote(dir.str("ref")));
  if (!run.ok()) return g;
  std::ifstream pgm(dir.path() / "ref.pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  pgm >> magic >> g.width >> g.height >> maxval;
  pgm.get();
  if (magic != "P5" || g.width <= 0 || g.height <= 0) return Gray{};
  g.px.resize(static_cast<size_t>(g.width) * g.height);
  pgm.read(reinterpret_cast<char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
  return g;
}

// A ToUnicode CMap for two-byte codes.
std::string to_unicode(const std::vector<std::pair<int, int>>& code_to_unicode) {
  char buf[32];
  std::string map;
  for (auto [code, uni] : code_to_unicode) {
    std::snprintf(buf, sizeof buf, "<%04X> <%04X> ", code, uni);
    map += buf;
  }
  return stream_object(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(code_to_unicode.size()) + " beginbfchar " + map +
      "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

std::string hex_codes(const std::vector<int>& codes) {
  std::string s = "<";
  char buf[8];
  for (int c : codes) {
    std::snprintf(buf, sizeof buf, "%04X", c);
    s += buf;
  }
  return s + ">";
}

std::string descriptor(const std::string& name, int flags) {
  return "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
         " /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200"
         " /CapHeight 700 /StemV 80 >>";
}

// One line of text at 24 pt in a Type0 font with Identity-H that embeds nothing: the font
// (F1, object 3), then its CIDFont, descriptor and, for an Identity ordering, ToUnicode.
std::string type0_page(const std::string& base_font, const std::string& cid_subtype,
                       const std::string& ordering, int flags, const std::vector<int>& codes,
                       const std::vector<int>& unicodes) {
  PdfDoc doc;
  doc.pages.push_back(PdfPage{.width = kWidth,
                              .height = kHeight,
                              .content = "BT /F1 24 Tf 10 40 Td " + hex_codes(codes) + " Tj ET"});
  const int cid_font = doc.first_shared_object();
  std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font +
                     " /Encoding /Identity-H /DescendantFonts [" + ref(cid_font) + "]";
  if (!unicodes.empty()) font += " /ToUnicode " + ref(cid_font + 2);
  doc.fonts = {{"F1", font + " >>"}};
  doc.shared_objects.push_back("<< /Type /Font /Subtype /" + cid_subtype + " /BaseFont /" +
                               base_font + " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
                               ordering + ") /Supplement 0 >> /FontDescriptor " +
                               ref(cid_font + 1) + " /DW " +
                               (ordering == "Identity" ? "600" : "1000") + " >>");
  doc.shared_objects.push_back(descriptor(base_font, flags));
  if (!unicodes.empty()) {
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i < codes.size(); ++i) pairs.emplace_back(codes[i], unicodes[i]);
    doc.shared_objects.push_back(to_unicode(pairs));
  }
  return build_pdf(doc);
}

struct ScriptCase {
  const char* name;
  std::string pdf;
};

std::vector<ScriptCase> script_cases() {
  // Adobe-Japan1 CIDs: hiragana a, i, u, e, o, then three kanji.
  const std::vector<int> japan1 = {843, 845, 847, 849, 851, 1200, 1500, 2000};
  const std::vector<int> greek = {0x391, 0x3B2, 0x3B3, 0x3B4, 0x3B5, 0x3B6, 0x3A9};
  const std::vector<int> cyrillic = {0x41F, 0x440, 0x438, 0x432, 0x435, 0x442};
  // With an Identity ordering the codes are glyph numbers of a font the reader does not
  // have; only ToUnicode says what they are.
  auto glyphs = [](size_t n) {
    std::vector<int> v;
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<int>(3 + i));
    return v;
  };
  return {
      {"japanese_cid_font", type0_page("MS-Mincho", "CIDFontType0", "Japan1", 6, japan1, {})},
      // Japanese text in a font named like a Latin one.
      {"japanese_named_arial", type0_page("Arial", "CIDFontType2", "Japan1", 32, japan1, {})},
      {"greek_arial",
       type0_page("Arial", "CIDFontType2", "Identity", 32, glyphs(greek.size()), greek)},
      {"cyrillic_times", type0_page("TimesNewRomanPSMT", "CIDFontType2", "Identity", 34,
                                    glyphs(cyrillic.size()), cyrillic)},
      {"cyrillic_calibri",
       type0_page("Calibri", "CIDFontType2", "Identity", 32, glyphs(cyrillic.size()), cyrillic)},
  };
}

}  // namespace

TEST(EngineFonts, DrawsTextInFontsThatAreNotEmbeddedWherePopplerDoes) {
  if (!quiva::testing_support::have_tool("pdftoppm")) GTEST_SKIP() << "no pdftoppm";
  for (const ScriptCase& c : script_cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Gray ref = render_poppler(dir, c.pdf);
    ASSERT_EQ(ref.width, kWidth);
    ASSERT_EQ(ref.height, kHeight);
    const int ref_ink = ref.ink();
    ASSERT_GT(ref_ink, 200) << "poppler draws no text (are its CID maps, poppler-data, there?)";

    const Gray got = render_engine(c.pdf);
    ASSERT_EQ(got.px.size(), ref.px.size());
    const int ink = got.ink();
    EXPECT_GT(ink, ref_ink / 2);
    EXPECT_LT(ink, ref_ink * 2);
    // The same run of glyphs in the same place: the faces differ, the advances do not.
    const Gray::Box want = ref.ink_box(), box = got.ink_box();
    EXPECT_NEAR(box.left, want.left, 4);
    EXPECT_NEAR(box.right, want.right, 8);
    EXPECT_NEAR(box.top, want.top, 4);
    EXPECT_NEAR(box.bottom, want.bottom, 4);
  }
}

TEST(EngineFonts, ABoldNameGetsABoldFace) {
  // The same words in the regular and the bold font of a family, neither embedded: the bold
  // line (lower half) carries clearly more ink, as in poppler's rendering.
  const std::pair<const char*, const char*> families[] = {
      {"Arial", "Arial,Bold"},
      {"Calibri", "Calibri,Bold"},
      {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT"},
  };
  const bool poppler = quiva::testing_support::have_tool("pdftoppm");
  for (const auto& [regular, bold] : families) {
    SCOPED_TRACE(bold);
    PdfDoc doc;
    doc.pages.push_back(PdfPage{.width = kWidth,
                                .height = kHeight,
                                .content = "BT /F1 24 Tf 10 60 Td (Quiva renders text) Tj ET\n"
                                           "BT /F2 24 Tf 10 15 Td (Quiva renders text) Tj ET"});
    const int desc = doc.first_shared_object();
    auto font = [](const std::string& name, int descriptor_object) {
      return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
             " /Encoding /WinAnsiEncoding /FontDescriptor " + ref(descriptor_object) + " >>";
    };
    doc.fonts = {{"F1", font(regular, desc)}, {"F2", font(bold, desc + 1)}};
    doc.shared_objects = {descriptor(regular, 32), descriptor(bold, 32)};
    const std::string pdf = build_pdf(doc);

    const Gray got = render_engine(pdf);
    ASSERT_EQ(got.height, kHeight);
    const int regular_ink = got.ink(0, kHeight / 2), bold_ink = got.ink(kHeight / 2, kHeight);
    EXPECT_GT(regular_ink, 300);
    EXPECT_GT(bold_ink, regular_ink * 5 / 4);
    if (poppler) {
      ScratchDir dir;
      const Gray ref = render_poppler(dir, pdf);
      ASSERT_EQ(ref.height, kHeight);
      EXPECT_NEAR(regular_ink, ref.ink(0, kHeight / 2), ref.ink(0, kHeight / 2) / 3);
      EXPECT_NEAR(bold_ink, ref.ink(kHeight / 2, kHeight), ref.ink(kHeight / 2, kHeight) / 3);
    }
  }
}

TEST(EngineFonts, EveryFreshInstanceHasTheSystemFonts) {
  // A trap discards the instance; the next one must find the system fonts again.
  const ScriptCase japanese = script_cases().front();
  const int before = render_engine(japanese.pdf).ink();
  ASSERT_GT(before, 200);
  const engine_test::Api& api = A();
  FPDF_DOCUMENT doc = api.FPDF_CreateNewDocument();
  ASSERT_NE(doc, nullptr);
  // A handle of the live instance that points at unmapped sandbox memory: the call traps.
  auto forged = reinterpret_cast<FPDF_DOCUMENT>(
      (reinterpret_cast<uintptr_t>(doc) & ~uintptr_t{0xffffffff}) | uintptr_t{0xfffffff0});
  EXPECT_EQ(api.FPDF_GetPageCount(forged), 0);
  EXPECT_EQ(api.FPDF_GetPageCount(doc), 0);  // the old instance is gone with its handles
  api.FPDF_CloseDocument(doc);
  EXPECT_EQ(render_engine(japanese.pdf).ink(), before);
}
