// Watermarks through the object model and the poppler tools: what is written, where it shows,
// and what a failure leaves behind.
#include "pdf/watermark/watermark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"
#include "pdf/content/images.h"

namespace quiva {
namespace {

using namespace content_test;
using testing_support::build_pdf;
using testing_support::PdfDoc;
using testing_support::PdfPage;
using testing_support::read_file;

class Watermark : public ::testing::Test {
 protected:
  std::string write_doc(const PdfDoc& doc, const std::string& name = "in.pdf") {
    return dir_.write(name, build_pdf(doc));
  }

  std::string one_page(double w = 595, double h = 842, const std::string& extra = "") {
    PdfDoc doc;
    PdfPage page;
    page.width = w;
    page.height = h;
    page.content = "BT /F1 12 Tf 72 72 Td (Original text) Tj ET";
    page.extra = extra;
    doc.pages = {page};
    return write_doc(doc);
  }

  WatermarkRequest text_request(const std::string& in, const std::string& out,
                                const std::string& text = "BOZZA") {
    WatermarkRequest r;
    r.path = in;
    r.output_path = out;
    r.watermark_text = text;
    r.font_size = 72;
    r.opacity = 0.5f;
    r.rotation = 0;
    r.color = "#ff0000";
    r.position = "center";
    return r;
  }

  WatermarkRequest image_request(const std::string& in, const std::string& out,
                                 const std::string& picture, const std::string& position) {
    WatermarkRequest r = text_request(in, out);
    r.watermark_text.reset();
    r.watermark_image = base64(picture);
    r.opacity = 1;
    r.scale = 1;
    r.position = position;
    return r;
  }

  // The decoded operations of the page's last content stream (the stamp).
  static std::string stamp_of(QPDF& pdf, int page = 0) {
    QPDFObjectHandle contents = page_at(pdf, static_cast<std::size_t>(page)).getKey("/Contents");
    QPDFObjectHandle last = contents.getArrayItem(contents.getArrayNItems() - 1);
    auto data = last.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }

  ScratchDir dir_;
};

TEST_F(Watermark, TextIsStampedOverEveryPageAndReadable) {
  PdfDoc doc;
  for (int i = 0; i < 3; ++i) {
    PdfPage p;
    p.content = "BT /F1 12 Tf 72 72 Td (Page body) Tj ET";
    doc.pages.push_back(p);
  }
  const std::string in = write_doc(doc);
  const std::string out = dir_ / "out.pdf";
  auto r = text_request(in, out, "RISERVATO");
  ASSERT_TRUE(watermark_document(r)) << watermark_document(r).error().message();
  expect_qpdf_check(out);
  if (auto text = pdf_text(out)) {
    std::size_t count = 0;
    for (std::size_t at = text->find("RISERVATO"); at != std::string::npos;
         at = text->find("RISERVATO", at + 1))
      ++count;
    EXPECT_EQ(count, 3u) << *text;
    EXPECT_NE(text->find("Page body"), std::string::npos);
  }
  if (have_tool("pdffonts")) {
    const auto fonts = run_shell("pdffonts " + quote(out)).output;
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  }
}

TEST_F(Watermark, TheStampHasTheExactOperationsAndWrapsTheOldContent) {
  const std::string in = one_page();
  const std::string out = dir_ / "out.pdf";
  ASSERT_TRUE(watermark_document(text_request(in, out)));
  auto pdf = load_path(out);
  QPDFObjectHandle page = page_at(*pdf, 0);
  QPDFObjectHandle contents = page.getKey("/Contents");
  ASSERT_EQ(contents.getArrayNItems(), 4);
  auto text_of = [](QPDFObjectHandle s) {
    auto d = s.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
  };
  EXPECT_EQ(text_of(contents.getArrayItem(0)), "q\n");
  EXPECT_NE(text_of(contents.getArrayItem(1)).find("Original text"), std::string::npos);
  EXPECT_EQ(text_of(contents.getArrayItem(2)), "Q\n");
  // k = 0.52, hw = 93.6, hh = 36 on a 595 x 842 page: e = 297.5 - 93.6, f = 421 - 36.
  const std::regex stamp(
      "q\n1 0 0 1 0 0 cm\n/(QuivaWmGs[0-9a-f]+) gs\n1 0 0 rg\nBT\n/(QuivaWmF[0-9a-f]+) 72 Tf\n0 "
      "Tr\n1 0 -0 1 203.9 385 Tm\n\\(BOZZA\\) Tj\nET\nQ");
  std::smatch m;
  const std::string ops = text_of(contents.getArrayItem(3));
  ASSERT_TRUE(std::regex_match(ops, m, stamp)) << ops;
  QPDFObjectHandle resources = page.getKey("/Resources");
  QPDFObjectHandle gs = resources.getKey("/ExtGState").getKey("/" + m[1].str());
  EXPECT_EQ(gs.getKey("/CA").getNumericValue(), 0.5);
  EXPECT_EQ(gs.getKey("/ca").getNumericValue(), 0.5);
  QPDFObjectHandle font = resources.getKey("/Font").getKey("/" + m[2].str());
  EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
  EXPECT_TRUE(resources.getKey("/Font").hasKey("/F1"));  // the page's own font is still there
}

TEST_F(Watermark, RotatedTextAndWindows1252Bytes) {
  const std::string in = one_page();
  const std::string out = dir_ / "out.pdf";
  auto r = text_request(in, out, "\xC3\xA8 \xE2\x82\xAC \xE2\x86\x92");  // è € →
  r.rotation = 90;
  ASSERT_TRUE(watermark_document(r));
  auto pdf = load_path(out);
  const std::string ops = stamp_of(*pdf);
  // cos 90° in single precision, written out in full; b = 1 and c = -1.
  EXPECT_NE(ops.find("0.00000000000000006123234 1 -1 0.00000000000000006123234 "),
            std::string::npos)
      << ops;
  EXPECT_NE(ops.find("(\xE8 \x80 ?) Tj"), std::string::npos) << ops;
}

TEST_F(Watermark, ColourTexts) {
  struct Case {
    const char* text;
    float r, g, b;
  };
  const Case cases[] = {
      {"#FF0000", 1, 0, 0},
      {"##00ff00", 0, 1, 0},
      {"#abc", 0xab / 255.0f, 0x88 / 255.0f, 0x88 / 255.0f},
      {"", 0x88 / 255.0f, 0x88 / 255.0f, 0x88 / 255.0f},
      {"#zz0000", 128 / 255.0f, 0, 0},
      {"#+f0000", 15 / 255.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto rgb = parse_watermark_color(c.text);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
}

TEST_F(Watermark, ASecondWatermarkLeavesTheFirstAsItWas) {
  const std::string in = one_page(200, 200);
  const std::string once = dir_ / "once.pdf";
  const std::string twice = dir_ / "twice.pdf";
  auto first =
      image_request(in, once, png_bytes(20, 20, solid_rgba(20, 20, 255, 0, 0)), "top-left");
  ASSERT_TRUE(watermark_document(first));
  auto second =
      image_request(once, twice, png_bytes(20, 20, solid_rgba(20, 20, 0, 0, 255)), "bottom-right");
  second.opacity = 0.2f;
  ASSERT_TRUE(watermark_document(second));
  expect_qpdf_check(twice);

  auto pdf = load_path(twice);
  QPDFObjectHandle res = page_at(*pdf, 0).getKey("/Resources");
  EXPECT_EQ(res.getKey("/ExtGState").getKeys().size(), 2u);
  EXPECT_EQ(res.getKey("/XObject").getKeys().size(), 2u);
  if (auto page = render(twice)) {
    // Top left (30, 30): still the first stamp, red at full opacity.
    EXPECT_TRUE(near_colour(page->at(30, 30), 0xFF0000)) << std::hex << page->at(30, 30);
    // Bottom right (170, 170): the second, blue at 20 %.
    EXPECT_TRUE(near_colour(page->at(170, 170), 0xCCCCFF)) << std::hex << page->at(170, 170);
    EXPECT_TRUE(near_colour(page->at(100, 100), 0xFFFFFF));
  }
}

TEST_F(Watermark, TheAnchorIsOnThePageAsDisplayed) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* position;
    int x, y;            // where the stamp's centre shows, from the rendered top left
    int away_x, away_y;  // a point it must not cover
  };
  PdfDoc cropped;
  cropped.pages = {PdfPage{.width = 400, .height = 400, .extra = "/CropBox [100 100 300 300]"}};
  PdfDoc rotated;
  rotated.pages = {PdfPage{.width = 200, .height = 400, .rotate = 90}};
  PdfDoc offset;
  offset.pages = {PdfPage{.media_box = "[200 300 400 500]"}};
  // The page has no /MediaBox of its own: it inherits the Pages node's.
  const std::string inherited = testing_support::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
      "<< /Type /Page /Parent 2 0 R >>",
  });
  const Case cases[] = {
      {"cropped", build_pdf(cropped), "top-left", 30, 30, 170, 170},
      {"rotated", build_pdf(rotated), "top-left", 60, 30, 340, 170},
      {"offset media box", build_pdf(offset), "bottom-right", 170, 170, 30, 30},
      {"inherited media box", inherited, "center", 150, 150, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir_.write(std::string(c.name) + ".pdf", c.bytes);
    const std::string out = dir_ / (std::string(c.name) + ".out.pdf");
    auto r = image_request(in, out, png_bytes(20, 20, solid_rgba(20, 20, 0, 160, 0)), c.position);
    ASSERT_TRUE(watermark_document(r)) << watermark_document(r).error().message();
    expect_qpdf_check(out);
    auto page = render(out);
    if (!page) continue;
    EXPECT_TRUE(near_colour(page->at(c.x, c.y), 0x00A000))
        << std::hex << page->at(c.x, c.y) << " on " << std::dec << page->width << " x "
        << page->height;
    EXPECT_TRUE(near_colour(page->at(c.away_x, c.away_y), 0xFFFFFF));
  }
}

TEST_F(Watermark, APictureKeepsItsTransparencyAsASoftMask) {
  const std::string in = one_page(200, 200);
  const std::string out = dir_ / "out.pdf";
  // Left half opaque red, right half fully transparent (its pixels hold black).
  std::string px;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      px += x < 10 ? std::string("\xFF\x00\x00\xFF", 4) : std::string(4, '\0');
  ASSERT_TRUE(watermark_document(image_request(in, out, png_bytes(20, 20, px), "center")));
  expect_qpdf_check(out);
  if (have_tool("pdfimages")) {
    const auto list = run_shell("pdfimages -list " + quote(out)).output;
    EXPECT_NE(list.find("smask"), std::string::npos) << list;
  }
  if (auto page = render(out)) {
    EXPECT_TRUE(near_colour(page->at(95, 100), 0xFF0000)) << std::hex << page->at(95, 100);
    EXPECT_TRUE(near_colour(page->at(105, 100), 0xFFFFFF)) << std::hex << page->at(105, 100);
  }
}

TEST_F(Watermark, ImageTakesPrecedenceButTheFontIsListed) {
  const std::string in = one_page(200, 200);
  const std::string out = dir_ / "out.pdf";
  auto r = image_request(in, out, jpeg_bytes(16, 16, 0, 0, 255), "center");
  r.watermark_text = "NOT DRAWN";
  ASSERT_TRUE(watermark_document(r));
  auto pdf = load_path(out);
  EXPECT_EQ(stamp_of(*pdf).find("Tj"), std::string::npos);
  EXPECT_EQ(page_at(*pdf, 0).getKey("/Resources").getKey("/Font").getKeys().size(), 2u);
  if (auto text = pdf_text(out)) EXPECT_EQ(text->find("NOT DRAWN"), std::string::npos);
}

TEST_F(Watermark, RefusalsWriteNothing) {
  const std::string in = one_page();
  const std::string out = dir_ / "out.pdf";
  struct Case {
    const char* name;
    WatermarkRequest request;
    std::string code;
    std::string message;  // a prefix
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  WatermarkRequest empty = text_request(in, out, "");
  WatermarkRequest no_text = text_request(in, out);
  no_text.watermark_text.reset();
  WatermarkRequest bad_size = text_request(in, out);
  bad_size.font_size = nan;
  WatermarkRequest bad_scale = text_request(in, out);
  bad_scale.scale = inf;
  WatermarkRequest bad_rotation = text_request(in, out);
  bad_rotation.rotation = -inf;
  WatermarkRequest bad_base64 = image_request(in, out, "x", "center");
  bad_base64.watermark_image = "not base64!";
  WatermarkRequest empty_image = image_request(in, out, "", "center");
  WatermarkRequest not_image = image_request(in, out, "plain text, not a picture", "center");
  // A PNG that claims to be 40000 x 40000 pixels.
  std::string big = png_bytes(1, 1, solid_rgba(1, 1, 0, 0, 0));
  big.replace(16, 8, std::string("\x00\x00\x9c\x40\x00\x00\x9c\x40", 8));
  WatermarkRequest bomb = image_request(in, out, big, "center");
  const auto with = [&](auto change) {
    WatermarkRequest r = text_request(in, out);
    change(r);
    return r;
  };
  WatermarkRequest missing = text_request(dir_ / "missing.pdf", out);
  WatermarkRequest not_pdf = text_request(dir_.write("junk.pdf", "not a pdf at all"), out);
  const Case cases[] = {
      {"empty text", empty, "no_text_or_image", "Nessun testo o immagine forniti"},
      {"no text", no_text, "no_text_or_image", "Nessun testo o immagine forniti"},
      {"NaN size", bad_size, "pdf", "Valore non valido per la filigrana: fontSize"},
      {"infinite scale", bad_scale, "pdf", "Valore non valido per la filigrana: scale"},
      {"infinite rotation", bad_rotation, "pdf", "Valore non valido per la filigrana: rotation"},
      {"bad base64", bad_base64, "pdf", "Decodifica immagine fallita: "},
      {"empty image", empty_image, "pdf", "Immagine non valida: "},
      {"not an image", not_image, "pdf", "Immagine non valida: "},
      {"size bomb", bomb, "pdf", "Immagine non valida: "},
      {"negative opacity", with([](auto& r) { r.opacity = -5; }), "pdf",
       "Valore non valido per la filigrana: opacity -5 fuori intervallo"},
      {"huge opacity", with([](auto& r) { r.opacity = 1e9f; }), "pdf",
       "Valore non valido per la filigrana: opacity"},
      {"opacity 0", with([](auto& r) { r.opacity = 0; }), "pdf",
       "Valore non valido per la filigrana: opacity"},
      {"negative size", with([](auto& r) { r.font_size = -48; }), "pdf",
       "Valore non valido per la filigrana: fontSize -48 fuori intervallo"},
      {"size 0", with([](auto& r) { r.font_size = 0; }), "pdf",
       "Valore non valido per la filigrana: fontSize"},
      {"size 1e7", with([](auto& r) { r.font_size = 1e7f; }), "pdf",
       "Valore non valido per la filigrana: fontSize"},
      {"text turned past 90", with([](auto& r) { r.rotation = 135; }), "pdf",
       "Valore non valido per la filigrana: rotation"},
      {"picture turned past 180", with([](auto& r) {
         r.watermark_image = "aGVsbG8=";
         r.rotation = -181;
       }),
       "pdf", "Valore non valido per la filigrana: rotation"},
      {"scale too small", with([](auto& r) { r.scale = 0.05f; }), "pdf",
       "Valore non valido per la filigrana: scale"},
      {"scale too large", with([](auto& r) { r.scale = 2.5f; }), "pdf",
       "Valore non valido per la filigrana: scale"},
      {"colour name", with([](auto& r) { r.color = "red"; }), "pdf",
       "Valore non valido per la filigrana: color \"red\""},
      {"colour not hex", with([](auto& r) { r.color = "#gggggg"; }), "pdf",
       "Valore non valido per la filigrana: color"},
      {"colour empty", with([](auto& r) { r.color = ""; }), "pdf",
       "Valore non valido per la filigrana: color"},
      {"colour short", with([](auto& r) { r.color = "#abc"; }), "pdf",
       "Valore non valido per la filigrana: color"},
      {"missing input", missing, "pdf", ""},
      {"not a pdf", not_pdf, "pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = watermark_document(c.request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), c.code);
    EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error().message();
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf", "junk.pdf"}));
}

TEST_F(Watermark, TheDialogsLimitsAreAccepted) {
  const std::string in = one_page();
  const std::string out = dir_ / "out.pdf";
  struct Case {
    float size, opacity, rotation;
    const char* colour;
  };
  // The sliders' ends, as the dialog sends them (fractions read as single precision).
  const Case cases[] = {
      {12, 0.1f, -90, "#000000"},
      {120, 1, 90, "#FFFFFF"},
      {48, 0.3f, -45, "#88aa0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    auto r = text_request(in, out);
    r.font_size = c.size;
    r.opacity = c.opacity;
    r.rotation = c.rotation;
    r.color = c.colour;
    EXPECT_TRUE(watermark_document(r));
  }
  auto picture = image_request(in, out, jpeg_bytes(8, 8, 0, 0, 255), "center");
  picture.rotation = 180;
  picture.scale = 0.1f;
  EXPECT_TRUE(watermark_document(picture));
  picture.rotation = -180;
  picture.scale = 2;
  EXPECT_TRUE(watermark_document(picture));
}

TEST_F(Watermark, InheritedAndReferencedResourcesStayVisible) {
  // Page 1: no /Resources of its own (they sit on the Pages node); page 2: its /Font category
  // is a reference to a dictionary.
  const std::string bytes = testing_support::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources << /Font << /F1 7 0 R >> >> "
      "/MediaBox [0 0 300 300] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
      testing_support::stream_object("BT /F1 20 Tf 20 200 Td (Inherited font) Tj ET"),
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font 8 0 R >> >>",
      testing_support::stream_object("BT /F2 20 Tf 20 200 Td (Referenced font) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /F2 7 0 R >>",
  });
  const std::string in = dir_.write("in.pdf", bytes);
  const std::string out = dir_ / "out.pdf";
  ASSERT_TRUE(watermark_document(text_request(in, out, "STAMP")));
  expect_qpdf_check(out);
  if (auto text = pdf_text(out)) {
    EXPECT_NE(text->find("Inherited font"), std::string::npos) << *text;
    EXPECT_NE(text->find("Referenced font"), std::string::npos) << *text;
  }
  auto pdf = load_path(out);
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  EXPECT_TRUE(pages.at(0).getKey("/Resources").getKey("/Font").hasKey("/F1"));
  EXPECT_TRUE(pages.at(1).getKey("/Resources").getKey("/Font").hasKey("/F2"));
  EXPECT_EQ(pages.at(1).getKey("/Resources").getKey("/Font").getKeys().size(), 2u);
}

TEST_F(Watermark, AnEmbeddedSystemFontWhenTheFamilyResolves) {
  const std::string in = one_page();
  const std::string out = dir_ / "out.pdf";
  auto r = text_request(in, out, "Liberation");
  r.font_family = "Arial-Bold";
  ASSERT_TRUE(watermark_document(r));
  expect_qpdf_check(out);
  if (!have_tool("pdffonts")) return;
  const auto fonts = run_shell("pdffonts " + quote(out)).output;
  if (find_system_font("Arial-Bold")) {
    EXPECT_NE(fonts.find("Arial-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("TrueType"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes"), std::string::npos) << fonts;  // embedded
  } else {
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  }
  if (auto text = pdf_text(out)) EXPECT_NE(text->find("Liberation"), std::string::npos);
}

TEST_F(Watermark, InPlaceAndAFailedSaveLeavesTheInputByteIdentical) {
  PdfDoc doc;
  for (int i = 0; i < 40; ++i) {
    PdfPage p;
    p.content =
        "BT /F1 12 Tf 72 72 Td (Page " + std::to_string(i) + " of a file of some size) Tj ET";
    doc.pages.push_back(p);
  }
  const std::string in = write_doc(doc);
  const std::string before = read_file(in);
  ASSERT_GT(before.size(), 8192u);
  const std::string invoke = std::string(QUIVA_BIN_DIR) + "/quiva-invoke";
  const std::string args =
      nlohmann::json{{"path", in},         {"outputPath", in},    {"watermarkText", "BOZZA"},
                     {"fontSize", 48},     {"opacity", 0.3},      {"rotation", 45},
                     {"color", "#888888"}, {"position", "center"}}
          .dump();
  // Files may grow to 4 KiB only: the write of the temporary file fails half-way.
  const auto limited = run_shell("trap '' XFSZ; ulimit -f 4; exec " + quote(invoke) +
                                 " add_watermark " + quote(args));
  EXPECT_FALSE(limited.ok()) << limited.output;
  EXPECT_NE(limited.output.find("Salvataggio fallito"), std::string::npos) << limited.output;
  EXPECT_EQ(read_file(in), before);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf"}));

  // Without the limit the same call rewrites the file in place.
  const auto done = run_shell(quote(invoke) + " add_watermark " + quote(args));
  ASSERT_TRUE(done.ok()) << done.output;
  EXPECT_NE(read_file(in), before);
  expect_qpdf_check(in);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf"}));
}

}  // namespace
}  // namespace quiva
