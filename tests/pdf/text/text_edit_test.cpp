// In-place text edits through the real engine and the object model, on PDFs written at test
// time: a standard Helvetica page (the engine exchanges the text), an embedded subset TrueType
// page (redrawn), a turned page and pages whose resources are inherited. Checked with the
// poppler tools and qpdf where they are installed.
#include "pdf/text/text_edit.h"

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_message.h"
#include "pdf/content/content_stream.h"
#include "pdf/text/commands.h"
#include "pdf/text/edit_background.h"
#include "pdf/text/edit_fallback.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::have_tool;
using testing_support::quote;
using testing_support::read_file;
using testing_support::run_shell;
using testing_support::ScratchDir;
using text::Rgb;

constexpr char kSubsetName[] = "ABCDEF+LiberationSans";

// A TrueType font under a subset name: the Liberation Sans file embedded when it is installed
// (else the engine substitutes one), WinAnsi codes with 556 for every width.
std::vector<std::string> subset_font_objects(int descriptor_number) {
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += c == 32 ? "278 " : "556 ";
  const std::string font = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") +
                           kSubsetName + " /FirstChar 32 /LastChar 126 /Widths [" + widths +
                           "] /Encoding /WinAnsiEncoding /FontDescriptor " +
                           testing_support::ref(descriptor_number) + " >>";
  const auto found = run_shell("fc-match -f '%{file}' 'Liberation Sans:style=Regular'");
  std::string bytes;
  if (found.ok() && found.output.size() > 4 && found.output.ends_with(".ttf"))
    bytes = read_file(found.output);
  std::string descriptor = std::string("<< /Type /FontDescriptor /FontName /") + kSubsetName +
                           " /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905"
                           " /Descent -212 /CapHeight 729 /StemV 80";
  if (bytes.empty()) return {font, descriptor + " >>"};
  return {font, descriptor + " /FontFile2 " + testing_support::ref(descriptor_number + 1) + " >>",
          testing_support::stream_object(bytes, "/Length1 " + std::to_string(bytes.size()))};
}

// One page of text lines, each (font, x, y, text) at 14 pt; `before` is drawn first.
struct Line {
  std::string font;
  int x, y;
  std::string text;
};
std::string lines_content(const std::vector<Line>& lines, const std::string& before = "") {
  std::string out = before;
  for (const Line& l : lines)
    out += "BT /" + l.font + " 14 Tf " + std::to_string(l.x) + " " + std::to_string(l.y) + " Td " +
           testing_support::pdf_literal(l.text) + " Tj ET\n";
  return out;
}

// A document whose font F1 is Helvetica and F2 the subset TrueType font.
testing_support::PdfDoc two_font_doc() {
  testing_support::PdfDoc doc;
  auto subset = subset_font_objects(5);
  doc.fonts = {{"F1", testing_support::kHelvetica}, {"F2", subset[0]}};
  doc.shared_objects.assign(subset.begin() + 1, subset.end());
  return doc;
}

std::string pdftotext(const std::string& path) {
  return run_shell("pdftotext -layout -enc UTF-8 " + quote(path) + " -").output;
}

void expect_clean(const std::string& path) {
  if (!have_tool("qpdf")) return;
  const auto check = run_shell("qpdf --check " + quote(path) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, HasSubstr("No syntax or stream encoding errors"));
}

// The block of the page whose text starts with `start`.
TextBlock block_starting(const std::string& path, const std::string& start) {
  auto blocks = get_text_blocks(path, 0);
  EXPECT_TRUE(blocks) << (blocks ? "" : blocks.error().message());
  for (const TextBlock& b : *blocks)
    if (b.text.starts_with(start)) return b;
  ADD_FAILURE() << "no block starts with " << start;
  return {};
}

TextEditPayload edit_of(const TextBlock& b, std::string new_text) {
  TextEditPayload e;
  e.x = b.x;
  e.y = b.y;
  e.width = b.width;
  e.height = b.height;
  e.original_text = b.text;
  e.new_text = std::move(new_text);
  e.font_size = b.font_size;
  e.color = b.color;
  e.bg_color = b.bg_color;
  return e;
}

// RGB of pixel (x, y) (y from the top) of page 1 rendered at 72 dpi by pdftoppm.
struct Pixmap {
  int width = 0, height = 0;
  std::string data;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t o = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(data[o]), static_cast<unsigned char>(data[o + 1]),
            static_cast<unsigned char>(data[o + 2])};
  }
};
Pixmap render_page(const std::string& pdf, const ScratchDir& dir) {
  const std::string base = dir / "render";
  run_shell("pdftoppm -r 72 -f 1 -l 1 -singlefile " + quote(pdf) + " " + quote(base));
  const std::string ppm = read_file(base + ".ppm");
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  Pixmap p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.data = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return p;
}

bool any_dark(const Pixmap& p, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const auto c = p.at(x, y);
      if (c[0] + c[1] + c[2] < 200) return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The engine's route

TEST(TextEditEngineRoute, ExchangesTheTextOfAStandardFontObjectInPlace) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "Hello World"},
                                                 {"F1", 72, 600, "Second line stays"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));

  const TextBlock block = block_starting(path, "Hello");
  ASSERT_TRUE(apply_text_edits(path, 0, {edit_of(block, "Goodbye Moon")}));

  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("Goodbye Moon"));
  EXPECT_THAT(*text, Not(HasSubstr("Hello")));
  EXPECT_THAT(*text, HasSubstr("Second line stays"));
  // Exchanged by the engine: the font stays, nothing is drawn over it, no temporary is left.
  EXPECT_THAT(read_file(path), Not(HasSubstr("QuivaEditF1")));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.pdf"});
  expect_clean(path);
  if (have_tool("pdftotext")) {
    EXPECT_THAT(pdftotext(path), HasSubstr("Goodbye Moon"));
    EXPECT_THAT(pdftotext(path), Not(HasSubstr("Hello")));
  }
}

TEST(TextEditEngineRoute, NormalisedTextsMatchAndAnEmptyNewTextLeavesASpace) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "two words"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  TextEditPayload e = edit_of(block_starting(path, "two"), "");
  e.original_text = "two\r\n  words";
  ASSERT_TRUE(apply_text_edits(path, 0, {e}));
  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, Not(HasSubstr("two")));
  EXPECT_THAT(read_file(path), Not(HasSubstr("QuivaEditF1")));
}

// The engine writes a character its font cannot show as something else: the object is given its
// old text back and the edit is redrawn instead (in Windows-1252, so the Greek letter is "?").
TEST(TextEditEngineRoute, TextTheFontCannotShowIsRedrawn) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.fonts[0].second =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "Hello World"},
                                                 {"F1", 72, 600, "Second line stays"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  ASSERT_TRUE(apply_text_edits(path, 0, {edit_of(block_starting(path, "Hello"), "\u03a9mega")}));
  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("?mega"));
  EXPECT_THAT(*text, Not(HasSubstr("Hello")));
  EXPECT_THAT(*text, HasSubstr("Second line stays"));
  EXPECT_THAT(read_file(path), HasSubstr("/QuivaEditF1"));
  expect_clean(path);
}

// One edit exchanged by the engine and one redrawn, in one command: the engine's copy is written
// first and the redrawing works on it, removing its block's old text by area.
TEST(TextEditEngineRoute, BothRoutesInOneCommand) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "Standard words"},
                                                 {"F2", 72, 500, "Subset words"},
                                                 {"F1", 72, 300, "Unrelated stays"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  const TextBlock standard = block_starting(path, "Standard");
  const TextBlock subset = block_starting(path, "Subset");
  ASSERT_TRUE(
      apply_text_edits(path, 0, {edit_of(standard, "First new"), edit_of(subset, "Second new")}));
  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  for (const char* kept : {"First new", "Second new", "Unrelated stays"})
    EXPECT_THAT(*text, HasSubstr(kept));
  for (const char* gone : {"Standard", "Subset"}) EXPECT_THAT(*text, Not(HasSubstr(gone)));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.pdf"});
  expect_clean(path);
}

// ---------------------------------------------------------------------------------------------
// The redrawing route

TEST(TextEditFallback, RedrawsTextInASubsetFontOverTheSampledBackground) {
  ScratchDir dir;
  auto doc = two_font_doc();
  // A light blue band behind the edited line.
  doc.pages.push_back({.content = lines_content({{"F2", 72, 700, "Subset words here"},
                                                 {"F2", 72, 600, "Untouched subset line"}},
                                                "0.6 0.8 1 rg 40 680 500 50 re f 0 0 0 rg\n")});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  const TextBlock block = block_starting(path, "Subset");
  ASSERT_TRUE(apply_text_edits(path, 0, {edit_of(block, "New")}));

  const std::string bytes = read_file(path);
  EXPECT_THAT(bytes, HasSubstr("/QuivaEditF1"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.pdf"});
  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("New"));
  EXPECT_THAT(*text, Not(HasSubstr("Subset words")));
  EXPECT_THAT(*text, HasSubstr("Untouched subset line"));
  expect_clean(path);
  if (!have_tool("pdftoppm")) return;
  const Pixmap p = render_page(path, dir);
  ASSERT_EQ(p.width, 612);
  const int top = 792 - static_cast<int>(block.y + block.height);
  const int bottom = 792 - static_cast<int>(block.y);
  // The new word is drawn at the left of the box...
  EXPECT_TRUE(any_dark(p, static_cast<int>(block.x), top, static_cast<int>(block.x) + 30, bottom));
  // ...and the old words to its right are gone, covered in the band's blue, not white.
  const int right = static_cast<int>(block.x + block.width);
  EXPECT_FALSE(any_dark(p, static_cast<int>(block.x) + 40, top, right, bottom));
  const auto fill = p.at(right - 5, (top + bottom) / 2);
  EXPECT_NEAR(fill[0], 153, 6);
  EXPECT_NEAR(fill[1], 204, 6);
  EXPECT_NEAR(fill[2], 255, 6);
  if (have_tool("pdftotext")) {
    const std::string shown = pdftotext(path);
    EXPECT_THAT(shown, HasSubstr("New"));
    EXPECT_THAT(shown, Not(HasSubstr("Subset words")));
    EXPECT_THAT(shown, HasSubstr("Untouched subset line"));
  }
}

// Without a match (the edit's original text is not the block's, so no object is tied to it) the
// rectangle decides: the run whose glyph boxes make the block goes, although its advance starts
// left of the first glyph's box.
TEST(TextEditFallback, AnUnmatchedEditRemovesTheRunsInsideItsBox) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F2", 72, 700, "Subset words"},
                                                 {"F2", 72, 600, "Untouched subset line"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  TextEditPayload e = edit_of(block_starting(path, "Subset"), "Fresh");
  e.original_text += " ";
  ASSERT_TRUE(apply_text_edits(path, 0, {e}));
  auto text = extract_page_text(path, 0);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("Fresh"));
  EXPECT_THAT(*text, Not(HasSubstr("Subset words")));
  EXPECT_THAT(*text, HasSubstr("Untouched subset line"));
}

// An edit whose rectangle meets no text object must not exchange an unrelated one that happens
// to be the nearest, even when its own original text is empty; a page without any text object
// still gets the edit.
TEST(TextEditFallback, FarEditsAndPagesWithoutTextAreRedrawnNotDroppedOrMisplaced) {
  struct Case {
    const char* name;
    std::string content;
    std::string original;
  };
  const Case cases[] = {
      {"nearest object, empty original", lines_content({{"F1", 72, 700, "Keep me"}}), ""},
      {"nearest object, other text", lines_content({{"F1", 72, 700, "Keep me"}}), "Old words"},
      {"no text object", "0.5 g 10 10 20 20 re f\n", "Old words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto doc = two_font_doc();
    doc.pages.push_back({.content = c.content});
    const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
    TextEditPayload e;
    e.x = 300;
    e.y = 300;
    e.width = 120;
    e.height = 16;
    e.original_text = c.original;
    e.new_text = "Drawn anew";
    e.font_size = 12;
    e.color = "#000000";
    ASSERT_TRUE(apply_text_edits(path, 0, {e}));
    auto text = extract_page_text(path, 0);
    ASSERT_TRUE(text);
    EXPECT_THAT(*text, HasSubstr("Drawn anew"));
    if (c.content.find("Keep me") != std::string::npos) EXPECT_THAT(*text, HasSubstr("Keep me"));
    EXPECT_THAT(read_file(path), HasSubstr("/QuivaEditF1"));
    expect_clean(path);
  }
}

// Resources inherited from the page tree (none on the page, or a /Resources that refers to
// something that is not a dictionary) stay usable by the old content, and the edit font is
// registered besides them.
TEST(TextEditFallback, KeepsInheritedFontsAndImages) {
  const std::string image = testing_support::stream_object(
      std::string(12, '\x40'),
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8");
  struct Case {
    const char* name;
    bool refers_to_number;
  };
  const Case cases[] = {{"no /Resources", false}, {"reference to a number", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    auto doc = two_font_doc();
    const int image_number =
        doc.first_shared_object() + static_cast<int>(doc.shared_objects.size());
    doc.shared_objects.push_back(image);
    doc.shared_objects.push_back("42");  // what the second case's /Resources refers to
    std::string inherited = "/Resources << /Font << /F2 4 0 R >> /XObject << /Im1 " +
                            testing_support::ref(image_number) + " >> >>";
    doc.pages_extra = inherited;
    doc.pages.push_back(
        {.content = lines_content({{"F2", 72, 700, "Inherited words"}, {"F2", 72, 500, "Other"}},
                                  "q 100 0 0 100 300 100 cm /Im1 Do Q\n"),
         .extra = c.refers_to_number ? "/Resources " + testing_support::ref(image_number + 1)
                                     : std::string(),
         .resources = false});
    const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
    const TextBlock block = block_starting(path, "Inherited");
    ASSERT_TRUE(apply_text_edits(path, 0, {edit_of(block, "Replaced")}));
    auto text = extract_page_text(path, 0);
    ASSERT_TRUE(text);
    EXPECT_THAT(*text, HasSubstr("Replaced"));
    EXPECT_THAT(*text, Not(HasSubstr("Inherited")));
    EXPECT_THAT(*text, HasSubstr("Other"));
    expect_clean(path);
    if (have_tool("pdfimages")) {
      const auto list = run_shell("pdfimages -list " + quote(path));
      EXPECT_EQ(list.lines.size(), 3u) << list.output;  // two heading lines and the image
    }
  }
}

// On a page turned by /Rotate the new text reads upright as the page is shown.
TEST(TextEditFallback, TextOnATurnedPageIsCounterRotated) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  for (int rotate : {90, 180, 270}) {
    SCOPED_TRACE(rotate);
    ScratchDir dir;
    auto doc = two_font_doc();
    doc.pages.push_back({.rotate = rotate,
                         .content = lines_content(
                             {{"F2", 72, 700, "Turned words"}, {"F2", 72, 400, "Another line"}})});
    const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
    const TextBlock block = block_starting(path, "Turned");
    ASSERT_TRUE(apply_text_edits(path, 0, {edit_of(block, "Upright")}));
    auto text = extract_page_text(path, 0);
    ASSERT_TRUE(text);
    EXPECT_THAT(*text, HasSubstr("Upright"));
    EXPECT_THAT(*text, Not(HasSubstr("Turned")));
    expect_clean(path);
    // The word's box on the displayed page is wider than high.
    const auto html = run_shell("pdftotext -bbox " + quote(path) + " -").output;
    const auto at = html.find(">Upright<");
    ASSERT_NE(at, std::string::npos) << html;
    const auto start = html.rfind("<word", at);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(html.c_str() + start,
                          "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                          &x1, &y1),
              4);
    EXPECT_GT(x1 - x0, 2 * (y1 - y0));
  }
}

TEST(TextEditFallback, APageTheFileDoesNotHaveIsAnError) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "Only page"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  const std::string before = read_file(path);
  TextEditPayload e;
  e.new_text = "x";
  auto r = text::rewrite_page_text_fallback(path, 3, {e}, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Pagina 4 inesistente: il documento ha 1 pagina");
  EXPECT_EQ(read_file(path), before);
}

TEST(TextEditCommand, RefusalsLeaveTheFileAsItWas) {
  ScratchDir dir;
  auto doc = two_font_doc();
  doc.pages.push_back({.content = lines_content({{"F1", 72, 700, "Only page"}})});
  const std::string path = dir.write("a.pdf", testing_support::build_pdf(doc));
  const std::string before = read_file(path);
  // No edits: the file is not even opened.
  EXPECT_TRUE(apply_text_edits(dir / "missing.pdf", 0, {}));
  TextEditPayload e = edit_of(block_starting(path, "Only"), "x");
  auto past = apply_text_edits(path, 1, {e});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message(), "Pagina 2 inesistente: il documento ha 1 pagina");
  auto broken = apply_text_edits(dir.write("b.pdf", "not a pdf"), 0, {e});
  EXPECT_FALSE(broken);
  EXPECT_EQ(read_file(path), before);

  // Limits: a text far longer than the block can show, more edits than the page has blocks.
  TextEditPayload huge = e;
  huge.new_text.assign(std::size_t{10} << 20, 'a');
  auto too_long = apply_text_edits(path, 0, {e, huge});
  ASSERT_FALSE(too_long);
  EXPECT_THAT(too_long.error().message(),
              HasSubstr("Testo troppo lungo nella modifica 2: 10485760 caratteri"));
  auto too_many = apply_text_edits(path, 0, std::vector<TextEditPayload>(3, e));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message(),
            "Troppe modifiche per la pagina: 3, al più 2 (due per blocco di testo)");
  EXPECT_EQ(read_file(path), before);

  // The smallest limit still takes a sentence much longer than a one-word block.
  TextEditPayload longer = e;
  longer.new_text = std::string(1999, 'b') + "\xC3\xA8";  // 2000 characters, 2001 bytes
  EXPECT_TRUE(apply_text_edits(path, 0, {longer}));
}

// ---------------------------------------------------------------------------------------------
// Pieces

TEST(TextEditPayloadReader, ReadsObjectsAndArraysAndRefusesMissingKeys) {
  const auto read = [](const char* json) {
    return text::read_text_edits(nlohmann::json::parse(json));
  };
  auto object = read(R"([{"x":1,"y":2,"width":3,"height":4,"original_text":"a","new_text":"b",
                          "font_size":12,"color":"#000000","font_name":"Helvetica"}])");
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)[0].bg_color, "#ffffff");
  EXPECT_EQ((*object)[0].new_text, "b");
  auto array = read(R"([[1,2,3,4,"a","b",12,"#112233"],[1,2,3,4,"a","b",12,"#112233","#00ff00"]])");
  ASSERT_TRUE(array);
  EXPECT_EQ((*array)[0].bg_color, "#ffffff");
  EXPECT_EQ((*array)[1].bg_color, "#00ff00");
  EXPECT_FLOAT_EQ((*array)[1].height, 4);
  auto missing = read(R"([{"x":1,"y":2,"width":3,"height":4,"new_text":"b","font_size":12,
                           "color":"#000000"}])");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("original_text"));
  EXPECT_FALSE(read(R"([{"x":"1","y":2,"width":3,"height":4,"original_text":"a",
                         "new_text":"b","font_size":12,"color":"#000000"}])"));
  EXPECT_FALSE(read(R"([[1,2,3,4,"a","b",12]])"));

  // A key given twice is refused, in an edit read from a message's text.
  const auto read_text = [](const char* json) {
    return text::read_text_edits(parse_json_message(json));
  };
  auto repeated = read_text(R"([{"x":1,"y":2,"width":3,"height":4,"original_text":"a",
                                 "new_text":"b","font_size":12,"color":"#000000","new_text":"c"}])");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "duplicate field `new_text`");
  EXPECT_TRUE(read_text(R"([{"x":1,"y":2,"width":3,"height":4,"original_text":"a",
                            "new_text":"b","font_size":12,"color":"#000000"}])"));
}

TEST(TextEditRules, FontsThatNeedRedrawingAndNormalisedText) {
  EXPECT_TRUE(text::font_needs_fallback("ABCDEF+Arial"));
  EXPECT_TRUE(text::font_needs_fallback("SymbolMT"));
  EXPECT_TRUE(text::font_needs_fallback("ZapfDINGBATS"));
  EXPECT_TRUE(text::font_needs_fallback("Wingdings-Regular"));
  EXPECT_FALSE(text::font_needs_fallback("Helvetica-Bold"));
  EXPECT_FALSE(text::font_needs_fallback(""));
  EXPECT_EQ(text::normalized_trimmed_text("  two\r\n  words\t"), "two words");
  EXPECT_EQ(text::normalized_trimmed_text("a\u00a0b"), "a b");
  EXPECT_EQ(text::normalized_trimmed_text(" \n "), "");
}

std::string drawn(const TextEditPayload& e, std::optional<Rgb> sampled = std::nullopt) {
  auto encoded = encode_content_ops(text::edit_drawing_ops(e, sampled, "QuivaEditF1"));
  return encoded ? *encoded : encoded.error().message();
}

TEST(TextEditDrawing, LaysOutLinesInTheBox) {
  TextEditPayload e;
  e.x = 100;
  e.y = 700;
  e.width = 200;
  e.height = 20;
  e.font_size = 12;
  e.color = "#000000";
  e.new_text = "Hello";
  EXPECT_EQ(drawn(e),
            "q\n1 1 1 rg\n98.5 697.36 203 24.8 re\nf\nQ\nq\n0 0 0 rg\nBT\n/QuivaEditF1 12 Tf\n"
            "1 0 0 1 101.5 709.16 Tm\n(Hello) Tj\nET\nQ");
  // A sampled colour wins over bg_color; sizes are clamped; a blank line only moves down; a
  // line that would start below the box is dropped.
  e.bg_color = "#000000";
  EXPECT_THAT(drawn(e, Rgb{0.5f, 0.5f, 0.5f}), HasSubstr("0.5 0.5 0.5 rg"));
  e.font_size = 200;
  EXPECT_THAT(drawn(e), HasSubstr("/QuivaEditF1 96 Tf"));
  e.font_size = 10;
  e.height = 60;
  e.new_text = "one\r\n\n  two\n";
  const std::string two = drawn(e);
  EXPECT_THAT(two, HasSubstr("(one) Tj"));
  EXPECT_THAT(two, HasSubstr("(  two) Tj"));
  EXPECT_THAT(two, HasSubstr("1 0 0 1 101.5 750.8 Tm"));
  EXPECT_THAT(two, HasSubstr("1 0 0 1 101.5 723.8 Tm"));  // two leadings of 13.5 lower
  e.height = 10;
  e.new_text = "first\nsecond";
  EXPECT_THAT(drawn(e), Not(HasSubstr("second")));
  e.new_text = "";
  EXPECT_THAT(drawn(e), HasSubstr("BT\n/QuivaEditF1 10 Tf\nET"));
}

TEST(TextEditBackground, BrightestSamplesAndPixelsOfTurnedPages) {
  using text::Sample;
  auto mean = text::bright_pixel_mean_color({{255, 255, 255}, {254, 254, 254}, {0, 0, 0}});
  ASSERT_TRUE(mean);
  EXPECT_FLOAT_EQ(mean->r, 254.0f / 255);
  EXPECT_FALSE(text::bright_pixel_mean_color({}));
  std::vector<Sample> ten(10, Sample{0, 0, 0});
  for (int i = 0; i < 6; ++i) ten[i * 1] = Sample{200, 100, 0};
  EXPECT_FLOAT_EQ(text::bright_pixel_mean_color(ten)->g, 100.0f / 255);

  // A page of 100 x 50 points shown turned by 90 degrees: (px, py) is read at (2 py, 2 px).
  text::PageRender r;
  r.width = 100;
  r.height = 200;
  r.page_width = 50;
  r.page_height = 100;
  r.rotation = 1;
  r.rgba.assign(100 * 200 * 4, 255);
  TextEditPayload e;
  e.x = 20;
  e.y = 10;
  e.width = 10;
  e.height = 5;
  // Darken the pixel of the corner point (x - 1.5, y - 1.5) = (18.5, 8.5): column 17, row 37.
  const std::size_t at = (37 * 100 + 17) * 4;
  r.rgba[at] = r.rgba[at + 1] = r.rgba[at + 2] = 0;
  const auto samples = text::edit_samples(r, e);
  EXPECT_EQ(samples.size(), 10u);
  EXPECT_NE(std::find(samples.begin(), samples.end(), Sample{0, 0, 0}), samples.end());
  e.x = 500;  // off the page: nothing to sample
  EXPECT_TRUE(text::edit_samples(r, e).empty());

  std::vector<TextEditPayload> edits(2, TextEditPayload{});
  edits[0].x = 10;
  edits[0].width = 10;  // centre x 15, y 0: on the image's edge
  edits[1].x = 40;
  EXPECT_EQ(text::find_edits_over_images(edits, {{0, 0, 15, 10}}), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace quiva
