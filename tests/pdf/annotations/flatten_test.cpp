// Baking annotations into page content: the checks before any work, what each page gets, where
// the drawing shows on displayed pages, and what a failure leaves behind.
#include "pdf/annotations/flatten.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/annotations/drawing.h"
#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using namespace content_test;
using testing_support::build_pdf;
using testing_support::PdfDoc;
using testing_support::PdfPage;
using testing_support::read_file;

FlattenAnnotation box(const std::string& type, float x, float y, float w, float h,
                      std::uint32_t page = 0) {
  FlattenAnnotation a;
  a.type = type;
  a.page_index = page;
  a.x = x;
  a.y = y;
  a.width = w;
  a.height = h;
  a.color = "#ff0000";
  a.opacity = 1;
  return a;
}

std::string stream_text(QPDFObjectHandle s) {
  auto d = s.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
}

class Flatten : public ::testing::Test {
 protected:
  std::string doc(int pages = 2, const std::string& extra = "") {
    PdfDoc d;
    for (int i = 0; i < pages; ++i) {
      PdfPage p;
      p.width = 200;
      p.height = 200;
      p.content = "BT /F1 10 Tf 10 10 Td (Body " + std::to_string(i) + ") Tj ET 0 0 1 rg";
      p.extra = extra;
      d.pages.push_back(p);
    }
    return dir_.write("in.pdf", build_pdf(d));
  }
  ScratchDir dir_;
};

TEST_F(Flatten, AnEmptyListWritesNothingOrCopies) {
  const std::string in = doc();
  const std::string before = read_file(in);
  const auto mtime = std::filesystem::last_write_time(in);
  ASSERT_TRUE(flatten_document_annotations(in, {}, std::nullopt));
  ASSERT_TRUE(flatten_document_annotations(in, {}, in));
  EXPECT_EQ(std::filesystem::last_write_time(in), mtime);
  const std::string copy = dir_ / "copy.pdf";
  ASSERT_TRUE(flatten_document_annotations(in, {}, copy));
  EXPECT_EQ(read_file(copy), before);
}

TEST_F(Flatten, TextChecksComeBeforeTheFileIsRead) {
  const std::string missing = dir_ / "missing.pdf";  // never read: the checks refuse first
  struct Case {
    const char* name;
    std::string type;
    std::string text;
    bool ok;
    std::string message;
  };
  const std::string unsupported =
      "Il font PDF non supporta alcuni caratteri del testo; nessun file salvato";
  const std::string too_long =
      "La nota supera i 120 caratteri salvabili; abbreviala prima di salvare";
  const Case cases[] = {
      {"right arrow", "text", "a \xE2\x86\x92 b", false, unsupported},
      {"form feed", "sticky-note", "a\fb", false, unsupported},
      {"C1 control", "text", "a\xC2\x81", false, unsupported},
      {"121 characters", "sticky-note", std::string(121, 'x'), false, too_long},
      {"120 accented characters", "sticky-note",
       [] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "\xC3\xA8";
         return s;
       }(),
       true, ""},
      {"question mark, euro, tab, line breaks", "text", "? \xE2\x82\xAC\t\r\n", true, ""},
      {"arrow in another kind", "rectangle", "\xE2\x86\x92", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlattenAnnotation a = box(c.type, 0, 0, 1, 1);
    a.text = c.text;
    FlattenAnnotation past_end = box("rectangle", 0, 0, 1, 1, 99);
    auto r = flatten_document_annotations(missing, {past_end, a}, dir_ / "out.pdf");
    ASSERT_FALSE(r);
    // Either the text check, or (when the text passes) the load of the missing file.
    if (c.ok)
      EXPECT_EQ(r.error().message().find("Il font"), std::string::npos) << r.error().message();
    else
      EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST_F(Flatten, RefusalsAfterLoadingChangeNothing) {
  const std::string in = doc(2);
  const std::string before = read_file(in);
  FlattenAnnotation tall = box("text", 0, 0, 0.5f, 0.01f);  // 2 points high
  tall.text = "A";
  FlattenAnnotation sig = box("signature", 0, 0, 0.5f, 0.5f);
  sig.signature_data = "image/png,AAAA";  // a comma but no data: prefix
  FlattenAnnotation empty_sig = box("signature", 0, 0, 0.5f, 0.5f);
  empty_sig.signature_data = "data:image/png;base64,";
  FlattenAnnotation no_sig = box("signature", 0, 0, 0.5f, 0.5f);
  no_sig.signature_data = "  ";
  // A PNG that claims 40000 x 40000 pixels.
  std::string bomb_png = png_bytes(1, 1, solid_rgba(1, 1, 0, 0, 0));
  bomb_png.replace(16, 8, std::string("\x00\x00\x9c\x40\x00\x00\x9c\x40", 8));
  FlattenAnnotation bomb = box("signature", 0, 0, 0.5f, 0.5f);
  bomb.signature_data = "data:image/png;base64," + base64(bomb_png);
  struct Case {
    const char* name;
    std::vector<FlattenAnnotation> list;
    std::string message;  // a prefix
  };
  const Case cases[] = {
      {"page past the end",
       {box("rectangle", 0, 0, 1, 1, 0), box("rectangle", 0, 0, 1, 1, 2)},
       "Annotazione riferita a una pagina inesistente"},
      {"text taller than its box",
       {tall},
       "Il testo supera l'altezza dell'annotazione; ingrandisci il riquadro prima di salvare"},
      {"not a data URL", {sig}, "Immagine della firma non valida: base64"},
      {"empty data URL", {empty_sig}, "Immagine della firma non valida"},
      {"no picture", {no_sig}, "Immagine della firma mancante"},
      {"picture past the cap", {bomb}, "Immagine della firma troppo grande"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = flatten_document_annotations(in, c.list, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error().message();
    EXPECT_EQ(read_file(in), before);
  }
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf"}));
}

TEST_F(Flatten, ARedactAnnotationTakesTheTextUnderItOutOfTheFile) {
  PdfDoc d;
  PdfPage p;
  p.width = 200;
  p.height = 200;
  p.content = "BT /F1 10 Tf 10 100 Td (SECRET) Tj 0 -50 Td (Visible) Tj ET";
  d.pages.push_back(p);
  const std::string in = dir_.write("in.pdf", build_pdf(d));
  const std::string out = dir_ / "out.pdf";
  // The displayed band y 95 ... 115 across the page.
  ASSERT_TRUE(flatten_document_annotations(in, {box("redact", 0, 0.425f, 1, 0.1f)}, out));
  expect_qpdf_check(out);
  EXPECT_EQ(read_file(out).find("SECRET"), std::string::npos);
  if (auto text = pdf_text(out)) {
    EXPECT_EQ(text->find("SECRET"), std::string::npos) << *text;
    EXPECT_NE(text->find("Visible"), std::string::npos) << *text;
  }
  if (have_tool("qpdf")) {
    const auto qdf = run_shell("qpdf --qdf --object-streams=disable " + quote(out) + " -",
                               {.stderr_to = Stderr::kDiscarded});
    EXPECT_EQ(qdf.output.find("SECRET"), std::string::npos);
  }
  if (auto r = render(out)) EXPECT_TRUE(near_colour(r->at(100, 95), 0x000000));
}

TEST_F(Flatten, EachPageGetsItsStreamAfterTheWrappedOldContent) {
  const std::string in = doc(2);
  const std::string out = dir_ / "out.pdf";
  FlattenAnnotation note = box("sticky-note", 0.1f, 0.1f, 0.5f, 0.3f);
  note.text = "Nota di prova";
  FlattenAnnotation faded = box("rectangle", 0.5f, 0.5f, 0.2f, 0.2f);
  faded.opacity = 0.9f;
  FlattenAnnotation fill_half = box("ellipse", 0, 0, 0.1f, 0.1f);
  fill_half.fill_opacity = 0.5f;
  FlattenAnnotation opaque = box("rectangle", 0, 0, 0.1f, 0.1f, 1);
  opaque.opacity = 0.99995f;
  ASSERT_TRUE(flatten_document_annotations(in, {note, faded, opaque, fill_half}, out));
  expect_qpdf_check(out);
  auto pdf = load_path(out);

  QPDFObjectHandle first = page_at(*pdf, 0);
  QPDFObjectHandle contents = first.getKey("/Contents");
  ASSERT_EQ(contents.getArrayNItems(), 4);
  EXPECT_EQ(stream_text(contents.getArrayItem(0)), "q\n");
  EXPECT_NE(stream_text(contents.getArrayItem(1)).find("Body 0"), std::string::npos);
  EXPECT_EQ(stream_text(contents.getArrayItem(2)), "Q\n");
  const std::string ops = stream_text(contents.getArrayItem(3));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ops, m, std::regex("/(QuivaFlat[0-9a-f]{32})F0 9 Tf"))) << ops;
  const std::string prefix = m[1];
  QPDFObjectHandle res = first.getKey("/Resources");
  EXPECT_TRUE(res.getKey("/Font").hasKey("/F1"));  // the page's own font is kept
  EXPECT_TRUE(res.getKey("/Font").hasKey("/" + prefix + "F0"));
  QPDFObjectHandle gs1 = res.getKey("/ExtGState").getKey("/" + prefix + "GS1");
  EXPECT_FLOAT_EQ(static_cast<float>(gs1.getKey("/ca").getNumericValue()), 0.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(gs1.getKey("/CA").getNumericValue()), 0.9f);
  QPDFObjectHandle gs2 = res.getKey("/ExtGState").getKey("/" + prefix + "GS2");
  EXPECT_EQ(gs2.getKey("/ca").getNumericValue(), 0.5);
  EXPECT_EQ(gs2.getKey("/CA").getNumericValue(), 1);
  EXPECT_FALSE(res.getKey("/ExtGState").hasKey("/" + prefix + "GS0"));

  // The second page's one rectangle at (near) full opacity changes no resources.
  QPDFObjectHandle second = page_at(*pdf, 1);
  EXPECT_FALSE(second.getKey("/Resources").hasKey("/ExtGState"));
  EXPECT_EQ(second.getKey("/Resources").getKey("/Font").getKeys().size(), 1u);
  if (auto text = pdf_text(out)) EXPECT_NE(text->find("Nota di prova"), std::string::npos) << *text;

  // A second flatten adds names with a new prefix and keeps the first ones.
  const std::string again = dir_ / "again.pdf";
  ASSERT_TRUE(flatten_document_annotations(out, {note}, again));
  auto twice = load_path(again);
  const auto fonts = page_at(*twice, 0).getKey("/Resources").getKey("/Font").getKeys();
  EXPECT_EQ(fonts.size(), 3u);
  EXPECT_TRUE(page_at(*twice, 0).getKey("/Resources").getKey("/Font").hasKey("/" + prefix + "F0"));
}

TEST_F(Flatten, DrawingShowsWhereItWasPlacedOnDisplayedPages) {
  struct Case {
    const char* name;
    std::string extra;
    int x, y;            // a pixel inside the filled box, from the rendered top left
    int away_x, away_y;  // one outside it
  };
  // A green box in the top-left quarter of the displayed page: x 0.1-0.4, y 0.1-0.4.
  const Case cases[] = {
      {"upright", "", 50, 50, 150, 150},
      {"rotated 90", "/Rotate 90", 50, 50, 150, 150},
      {"rotated 270", "/Rotate 270", 50, 50, 150, 150},
      {"cropped", "/CropBox [50 50 150 150]", 25, 25, 75, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = doc(1, c.extra);
    const std::string out = dir_ / "out.pdf";
    FlattenAnnotation a = box("rectangle", 0.1f, 0.1f, 0.3f, 0.3f);
    a.fill = "#00a000";
    a.stroke_width = 0;
    ASSERT_TRUE(flatten_document_annotations(in, {a}, out));
    expect_qpdf_check(out);
    auto page = render(out);
    if (!page) continue;
    EXPECT_TRUE(near_colour(page->at(c.x, c.y), 0x00A000)) << std::hex << page->at(c.x, c.y);
    EXPECT_TRUE(near_colour(page->at(c.away_x, c.away_y), 0xFFFFFF))
        << std::hex << page->at(c.away_x, c.away_y);
  }
}

TEST_F(Flatten, SignaturePicturesKeepTheirTransparency) {
  const std::string in = doc(1);
  const std::string out = dir_ / "out.pdf";
  // 20 x 10 pixels: left half opaque red, right half transparent.
  std::string px;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      px += x < 10 ? std::string("\xFF\x00\x00\xFF", 4) : std::string(4, '\0');
  FlattenAnnotation sig = box("signature", 0, 0, 1, 1);  // the whole 200 x 200 page
  sig.signature_data = "data:image/png;base64," + base64(png_bytes(20, 10, px));
  ASSERT_TRUE(flatten_document_annotations(in, {sig}, out));
  expect_qpdf_check(out);
  if (have_tool("pdfimages")) {
    const auto list = run_shell("pdfimages -list " + quote(out)).output;
    EXPECT_TRUE(std::regex_search(list, std::regex("image +20 +10 +rgb"))) << list;
    EXPECT_TRUE(std::regex_search(list, std::regex("smask +20 +10 +gray"))) << list;
  }
  // Width-limited: 200 x 100 points, centred (50 from the top and the bottom).
  if (auto page = render(out)) {
    EXPECT_TRUE(near_colour(page->at(50, 100), 0xFF0000)) << std::hex << page->at(50, 100);
    EXPECT_TRUE(near_colour(page->at(150, 100), 0xFFFFFF)) << std::hex << page->at(150, 100);
    EXPECT_TRUE(near_colour(page->at(50, 20), 0xFFFFFF)) << std::hex << page->at(50, 20);
  }
  // The same picture as bare Base64, and a JPEG (no transparency: no mask).
  FlattenAnnotation bare = sig;
  bare.signature_data = base64(png_bytes(20, 10, px));
  ASSERT_TRUE(flatten_document_annotations(in, {bare}, dir_ / "bare.pdf"));
  FlattenAnnotation jpeg = sig;
  jpeg.signature_data = base64(jpeg_bytes(8, 8, 0, 0, 255));
  ASSERT_TRUE(flatten_document_annotations(in, {jpeg}, dir_ / "jpeg.pdf"));
  if (have_tool("pdfimages")) {
    const auto list = run_shell("pdfimages -list " + quote(dir_ / "jpeg.pdf")).output;
    EXPECT_EQ(list.find("smask"), std::string::npos) << list;
  }
}

TEST_F(Flatten, LinesFollowTheirPointsAndTextIsFound) {
  const std::string in = doc(1);
  const std::string out = dir_ / "out.pdf";
  FlattenAnnotation line = box("arrow", 0.1f, 0.1f, 0.8f, 0.8f);
  line.points = std::vector<std::array<float, 2>>{{0.75f, 0.75f}, {0.25f, 0.25f}};
  FlattenAnnotation text = box("text", 0.1f, 0.1f, 0.8f, 0.3f);
  text.text = "Testo libero\n\nseconda riga";
  ASSERT_TRUE(flatten_document_annotations(in, {line, text}, out));
  auto pdf = load_path(out);
  QPDFObjectHandle contents = page_at(*pdf, 0).getKey("/Contents");
  const std::string ops = stream_text(contents.getArrayItem(contents.getArrayNItems() - 1));
  // From the first point (bottom right) to the second (top left).
  EXPECT_NE(ops.find("150 50 m\n50 150 l\nS"), std::string::npos) << ops;
  if (auto t = pdf_text(out)) {
    EXPECT_NE(t->find("Testo libero"), std::string::npos) << *t;
    EXPECT_NE(t->find("seconda riga"), std::string::npos) << *t;
  }
}

TEST(BuildAnnotationOps, KindsWriteTheirOperations) {
  const PageGeometry g{100, 100, {1, 0, 0, 1, 0, 0}};
  struct Case {
    const char* name;
    FlattenAnnotation a;
    std::string ops;
  };
  FlattenAnnotation unknown = box("Rectangle", 0, 0, 1, 1);
  FlattenAnnotation bare_rect = box("rectangle", 0.25f, 0.25f, 0.5f, 0.25f);
  bare_rect.stroke_width = 0;
  FlattenAnnotation filled = box("rectangle", 0.25f, 0.25f, 0.5f, 0.25f);
  filled.fill = "#00ff00";
  FlattenAnnotation short_fill = filled;
  short_fill.fill = "#00ff0";
  FlattenAnnotation one_point = box("freehand", 0, 0, 1, 1);
  one_point.points = std::vector<std::array<float, 2>>{{0.5f, 0.5f}};
  FlattenAnnotation unstroked = box("ellipse", 0, 0, 1, 1);
  unstroked.stroke_width = 0;
  const Case cases[] = {
      {"unknown kind", unknown, "q\n1 0 0 1 0 0 cm\nQ"},
      {"rectangle without stroke or fill", bare_rect, "q\n1 0 0 1 0 0 cm\nQ"},
      {"filled rectangle", filled,
       "q\n1 0 0 1 0 0 cm\n0 1 0 rg\n25 50 50 25 re\nf\n1 0 0 RG\n1 w\n25 50 50 25 re\nS\nQ"},
      {"fill too short", short_fill, "q\n1 0 0 1 0 0 cm\n1 0 0 RG\n1 w\n25 50 50 25 re\nS\nQ"},
      {"free hand of one point", one_point, "q\n1 0 0 1 0 0 cm\nQ"},
      {"ellipse in the initial state", unstroked,
       // (50 - 27.615 is 22.385002 in single precision.)
       "q\n1 0 0 1 0 0 cm\n100 50 m\n100 77.615 77.615 100 50 100 c\n22.385002 100 0 77.615 0 50 "
       "c\n0 22.385002 22.385002 0 50 0 c\n77.615 0 100 22.385002 100 50 c\nS\nQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContentOp> ops;
    ASSERT_TRUE(build_annotation_ops(ops, g, c.a, {}));
    auto encoded = encode_content_ops(ops);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, c.ops);
  }
}

TEST(CheckTextFitsBox, OneLineNeedsPoint82OfTheSizePlusTwo) {
  EXPECT_TRUE(check_text_fits_box("A", 10, 10.2f));
  EXPECT_FALSE(check_text_fits_box("A", 10, 10.1f));
  EXPECT_TRUE(check_text_fits_box("A\nB", 10, 22.2f));
  EXPECT_FALSE(check_text_fits_box("A\nB", 10, 22.1f));
  EXPECT_TRUE(check_text_fits_box("A\n", 10, 10.2f));
  EXPECT_TRUE(check_text_fits_box(" \n ", 10, 0));
}

TEST_F(Flatten, AFailedSaveInPlaceLeavesTheInputByteIdentical) {
  PdfDoc d;
  for (int i = 0; i < 40; ++i) {
    PdfPage p;
    p.content =
        "BT /F1 12 Tf 72 72 Td (Page " + std::to_string(i) + " of a file of some size) Tj ET";
    d.pages.push_back(p);
  }
  const std::string in = dir_.write("in.pdf", build_pdf(d));
  const std::string before = read_file(in);
  ASSERT_GT(before.size(), 8192u);
  const nlohmann::json annotations = nlohmann::json::array({{{"type", "highlight"},
                                                             {"page_index", 3},
                                                             {"x", 0.1},
                                                             {"y", 0.1},
                                                             {"width", 0.5},
                                                             {"height", 0.1},
                                                             {"color", "#ffff00"},
                                                             {"opacity", 0.4}}});
  const std::string args = nlohmann::json{{"path", in}, {"annotations", annotations}}.dump();
  const std::string invoke = std::string(QUIVA_BIN_DIR) + "/quiva-invoke";
  const auto limited = run_shell("trap '' XFSZ; ulimit -f 4; exec " + quote(invoke) +
                                 " flatten_annotations " + quote(args));
  EXPECT_FALSE(limited.ok()) << limited.output;
  EXPECT_EQ(read_file(in), before);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf"}));
  const auto done = run_shell(quote(invoke) + " flatten_annotations " + quote(args));
  ASSERT_TRUE(done.ok()) << done.output;
  EXPECT_EQ(done.output, "null\n");
  EXPECT_NE(read_file(in), before);
  expect_qpdf_check(in);
}

}  // namespace
}  // namespace quiva
