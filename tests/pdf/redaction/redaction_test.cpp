// Redaction end to end: after redact_document the words under the areas are nowhere in the file
// (poppler's text, its word boxes, the uncompressed objects, the raw bytes), their neighbours
// keep their places, image pixels are zeroed under the areas only and shared objects stay whole
// on the other pages.
#include "pdf/redaction/redaction.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using namespace content_test;
using testing_support::build_pdf;
using testing_support::PdfDoc;
using testing_support::PdfPage;
using testing_support::read_file;
using testing_support::stream_object;

// ---- poppler's view of a file -------------------------------------------------------------

struct Word {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // displayed page, origin top left
};

struct PageWords {
  double width = 0;
  double height = 0;
  std::vector<Word> words;

  std::optional<Word> find(const std::string& text) const {
    for (const Word& w : words)
      if (w.text == text) return w;
    return std::nullopt;
  }
};

// Poppler gives the words in the displayed page (crop box, rotation) but the size of the page
// before its rotation: a page turned by 90 or 270 has width and height swapped here.
std::optional<PageWords> words_of(const std::string& path, int page, int rotate = 0) {
  if (!have_tool("pdftotext")) return std::nullopt;
  const std::string n = std::to_string(page);
  const auto r =
      run_shell("pdftotext -cropbox -bbox -f " + n + " -l " + n + " " + quote(path) + " -",
                {.stderr_to = Stderr::kDiscarded});
  PageWords out;
  static const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex word_re(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::smatch m;
  if (std::regex_search(r.output, m, page_re)) {
    out.width = std::stod(m[1]);
    out.height = std::stod(m[2]);
    if (rotate % 180 != 0) std::swap(out.width, out.height);
  }
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), word_re);
       it != std::sregex_iterator(); ++it) {
    const auto& w = *it;
    out.words.push_back({w[5], std::stod(w[1]), std::stod(w[2]), std::stod(w[3]), std::stod(w[4])});
  }
  return out;
}

// The file's objects uncompressed, as qpdf writes them for reading.
std::optional<std::string> qdf_of(const std::string& path) {
  if (!have_tool("qpdf")) return std::nullopt;
  return run_shell("qpdf --qdf --object-streams=disable " + quote(path) + " -",
                   {.stderr_to = Stderr::kDiscarded})
      .output;
}

// The area over a word as poppler places it, half a point inside it on the left and right.
RedactionArea over(const PageWords& page, const Word& w, std::uint64_t index = 0) {
  RedactionArea a;
  a.page = index;
  a.x = (w.x0 + 0.5) / page.width;
  a.y = w.y0 / page.height;
  a.width = (w.x1 - w.x0 - 1) / page.width;
  a.height = (w.y1 - w.y0) / page.height;
  a.color = "#000000";
  return a;
}

void expect_gone_everywhere(const std::string& path, const std::string& secret) {
  EXPECT_EQ(read_file(path).find(secret), std::string::npos) << "raw bytes";
  if (auto text = pdf_text(path)) EXPECT_EQ(text->find(secret), std::string::npos) << *text;
  if (auto qdf = qdf_of(path)) EXPECT_EQ(qdf->find(secret), std::string::npos) << "qdf";
  for (int page = 1; page <= 2; ++page) {
    if (auto words = words_of(path, page))
      for (const Word& w : words->words)
        EXPECT_EQ(w.text.find(secret), std::string::npos) << "bbox word " << w.text;
  }
}

// Replaces the first `needle` after `from` by as many spaces (offsets stay valid).
std::string blank_out(std::string bytes, const std::string& needle, const std::string& from) {
  const auto at = bytes.find(needle, bytes.find(from));
  if (at != std::string::npos) bytes.replace(at, needle.size(), std::string(needle.size(), ' '));
  return bytes;
}

class Redaction : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    return dir_.write(name, bytes);
  }
  ScratchDir dir_;
};

// ---- text ---------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  std::string content;
  std::vector<std::string> secrets;
  std::vector<std::string> neighbours;
  int rotate = 0;
  std::string extra;        // page entries
  std::string pages_extra;  // Pages node entries
  bool inherit_media_box = false;
};

TEST_F(Redaction, WordsUnderTheAreasAreGoneAndTheirNeighboursStay) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::string line = "BT /F1 12 Tf 72 700 Td (Alpha SECRET Omega) Tj ET";
  const TextCase cases[] = {
      {"one Tj", line, {"SECRET"}, {"Alpha", "Omega"}},
      {"a TJ with kerning",
       "BT /F1 12 Tf 72 700 Td [(Alpha ) -250 (SEC) 120 (RET) 300 ( Omega)] TJ ET",
       {"SECRET"},
       {"Alpha", "Omega"}},
      {"a replacement text around the word",
       "BT /F1 12 Tf 72 700 Td (Alpha ) Tj /Span <</ActualText (SECRET)>> BDC (SECRET) Tj EMC "
       "( Omega) Tj ET",
       {"SECRET"},
       {"Alpha", "Omega"}},
      {"two areas over one line",
       "BT /F1 12 Tf 72 700 Td (Alpha SECRET Middle HIDDEN Omega) Tj ET",
       {"SECRET", "HIDDEN"},
       {"Alpha", "Middle", "Omega"}},
      {"a rotated page", line, {"SECRET"}, {"Alpha", "Omega"}, 90},
      {"a page turned by 270 and cropped",
       line,
       {"SECRET"},
       {"Alpha", "Omega"},
       270,
       "/CropBox [40 600 400 760]"},
      {"a cropped page", line, {"SECRET"}, {"Alpha", "Omega"}, 0, "/CropBox [50 650 500 750]"},
      {"an inherited media box",
       "BT /F1 12 Tf 72 400 Td (Alpha SECRET Omega) Tj ET",
       {"SECRET"},
       {"Alpha", "Omega"},
       0,
       "",
       "/MediaBox [0 0 500 500]",
       true},
      {"text turned by the text matrix",
       "BT /F1 12 Tf 0 1 -1 0 300 100 Tm (Alpha SECRET Omega) Tj ET",
       {"SECRET"},
       {"Alpha", "Omega"}},
      {"text scaled and moved by the CTM",
       "q 0.5 0 0 0.5 100 100 cm BT /F1 24 Tf 0 800 Td (Alpha SECRET Omega) Tj ET Q",
       {"SECRET"},
       {"Alpha", "Omega"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDoc doc;
    PdfPage p;
    p.content = c.content;
    p.rotate = c.rotate;
    p.extra = c.extra;
    doc.pages.push_back(p);
    doc.pages_extra = c.pages_extra;
    std::string bytes = build_pdf(doc);
    if (c.inherit_media_box) bytes = blank_out(bytes, "/MediaBox [0 0 612 792]", "/Type /Page ");
    const std::string in = write("in.pdf", bytes);
    const std::string out = dir_ / "out.pdf";
    auto before = words_of(in, 1, c.rotate);
    ASSERT_TRUE(before);
    std::vector<RedactionArea> areas;
    for (const std::string& s : c.secrets) {
      auto w = before->find(s);
      ASSERT_TRUE(w) << s;
      areas.push_back(over(*before, *w));
    }
    auto report = redact_document(in, out, areas);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->pages, 1u);
    EXPECT_GE(report->text_operations, 1u);
    expect_qpdf_check(out);
    for (const std::string& s : c.secrets) expect_gone_everywhere(out, s);
    auto after = words_of(out, 1, c.rotate);
    ASSERT_TRUE(after);
    for (const std::string& n : c.neighbours) {
      SCOPED_TRACE(n);
      auto w0 = before->find(n);
      auto w1 = after->find(n);
      ASSERT_TRUE(w0 && w1);
      EXPECT_NEAR(w1->x0, w0->x0, 0.1);
      EXPECT_NEAR(w1->x1, w0->x1, 0.1);
      EXPECT_NEAR(w1->y0, w0->y0, 0.1);
      EXPECT_NEAR(w1->y1, w0->y1, 0.1);
    }
  }
}

// The text of the whole document as MuPDF reads it; nullopt without the tool.
std::optional<std::string> mutool_text(const std::string& path) {
  if (!have_tool("mutool")) return std::nullopt;
  return run_shell("mutool draw -F txt -o - " + quote(path), {.stderr_to = Stderr::kDiscarded})
      .output;
}

// Redacts the word `secret` of a one-page document through an area tight around it (poppler's
// word box) and expects it gone for poppler and MuPDF while every word of `kept` stays where it
// was.
void expect_word_redacted(ScratchDir& dir, const PdfDoc& doc, const std::string& secret,
                          const std::vector<std::string>& kept) {
  const std::string in = dir.write("in.pdf", build_pdf(doc));
  const std::string out = dir / "out.pdf";
  auto before = words_of(in, 1);
  ASSERT_TRUE(before);
  auto word = before->find(secret);
  ASSERT_TRUE(word) << secret;
  auto report = redact_document(in, out, {over(*before, *word)});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_GE(report->text_operations, 1u);
  expect_qpdf_check(out);
  expect_gone_everywhere(out, secret);
  if (auto text = mutool_text(out)) EXPECT_EQ(text->find(secret), std::string::npos) << *text;
  auto after = words_of(out, 1);
  ASSERT_TRUE(after);
  for (const std::string& k : kept) {
    SCOPED_TRACE(k);
    auto w0 = before->find(k);
    auto w1 = after->find(k);
    ASSERT_TRUE(w0) << "not in the fixture";
    ASSERT_TRUE(w1) << "removed with the covered word";
    EXPECT_NEAR(w1->x0, w0->x0, 0.1);
    EXPECT_NEAR(w1->x1, w0->x1, 0.1);
    EXPECT_NEAR(w1->y0, w0->y0, 0.1);
  }
}

TEST_F(Redaction, TheWordIsFoundWhereverTheTextStateAndTheMatricesPutIt) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  struct StateCase {
    const char* name;
    std::string content;
  };
  const std::vector<std::string> kept = {"Above", "Alpha", "Omega", "Below"};
  const StateCase cases[] = {
      {"a 300 dpi scale undone by a second cm, lines moved by TL and T*, TJ arrays",
       "q 0.24 0 0 0.24 0 0 cm q 4.16667 0 0 4.16667 0 0 cm BT /F1 10 Tf 12 TL 72 720 Td "
       "[(Above) -250 (line)] TJ T* [(Alpha) -278 (SECRET) 120 ( ) -40 (Omega)] TJ T* "
       "[(Below) -250 (line)] TJ ET Q Q"},
      {"the same with a moving second cm and a scaled text matrix",
       "0.24 0 0 0.24 0 0 cm q 4.16667 0 0 4.16667 -50 -80 cm BT /F1 1 Tf 1.2 TL "
       "10 0 0 10 122 800 Tm [(Above) -250 (line)] TJ T* [(Alpha ) -100 (SECRET) ( Omega)] TJ "
       "T* [(Below) -250 (line)] TJ ET Q"},
      {"the ' operator",
       "BT /F1 10 Tf 12 TL 72 720 Td (Above line) Tj (Alpha SECRET Omega) ' (Below line) ' ET"},
      {"the \" operator with its spacing",
       "BT /F1 10 Tf 12 TL 72 720 Td (Above line) Tj 3 0.5 (Alpha SECRET Omega) \" "
       "0 0 (Below line) \" ET"},
      {"horizontal scaling",
       "BT /F1 10 Tf 12 TL 60 Tz 72 720 Td (Above line) Tj T* (Alpha SECRET Omega) Tj T* "
       "(Below line) Tj ET"},
      {"a text rise on the word",
       "BT /F1 10 Tf 14 TL 72 720 Td (Above line) Tj T* (Alpha ) Tj 3 Ts (SECRET) Tj 0 Ts "
       "( Omega) Tj T* (Below line) Tj ET"},
      {"the leading set before BT",
       "14 TL 0.5 Tc BT /F1 10 Tf 72 720 Td (Above line) Tj T* (Alpha SECRET Omega) Tj T* "
       "(Below line) Tj ET"},
      {"cm inside q ... Q between BT blocks",
       "BT /F1 10 Tf 72 720 Td (Above line) Tj ET q 1 0 0 1 0 -14 cm q 2 0 0 2 -72 -720 cm BT "
       "/F1 5 Tf 72 720 Td (Alpha SECRET Omega) Tj ET Q Q BT /F1 10 Tf 72 692 Td (Below line) Tj "
       "ET"},
      {"TD and word spacing in a scaled CTM",
       "q 2 0 0 2 0 0 cm BT /F1 5 Tf 2 Tw 36 360 Td (Above line) Tj 0 -7 TD (Alpha SECRET Omega) "
       "Tj T* (Below line) Tj ET Q"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDoc doc;
    PdfPage p;
    p.content = c.content;
    doc.pages.push_back(p);
    expect_word_redacted(dir_, doc, "SECRET", kept);
  }
}

TEST_F(Redaction, WordsOnTheLinesAboveAndBelowStayWhenTheFontBoxIsTall) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // Every glyph 0.556 em wide, reaching 0.8 em above the baseline and 0.2 below it; the font
  // box is twice as tall. Lines one em apart: "Upper" and "Lower" stand right above and below
  // the covered word.
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += "556 ";
  PdfDoc doc;
  doc.fonts = {{"F1",
                "<< /Type /Font /Subtype /Type1 /BaseFont /QuivaTall /FirstChar 32 /LastChar 126 "
                "/Widths [" +
                    widths +
                    "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor "
                    "/FontName /QuivaTall /Flags 32 /FontBBox [-100 -700 1100 1300] "
                    "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >> >>"}};
  PdfPage p;
  p.content =
      "BT /F1 10 Tf 10 TL 72 720 Td (left Upper right) Tj T* (left SECRET right) Tj T* "
      "(left Lower right) Tj ET";
  doc.pages.push_back(p);
  expect_word_redacted(dir_, doc, "SECRET", {"Upper", "Lower"});
}

// A dozen small files of the shapes real documents have (standard and embedded-width fonts,
// scaled and nested CTMs, leading moves, kerned TJ arrays, crop boxes, tight lines), made from
// a fixed seed: in each, one word of a middle line is redacted; it is gone and every other
// word keeps its place.
TEST_F(Redaction, GeneratedDocumentsLoseTheCoveredWordAndKeepEveryOther) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  std::mt19937 random(20261215);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::set<std::string> used;
  const auto new_word = [&] {
    while (true) {
      std::string w;
      const int len = 4 + pick(5);
      for (int i = 0; i < len; ++i) w += static_cast<char>('a' + pick(26));
      if (used.insert(w).second) return w;
    }
  };
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += std::to_string(400 + (i * 37) % 300) + " ";
  const std::string measured =
      "<< /Type /Font /Subtype /Type1 /BaseFont /QuivaSweep /FirstChar 32 /LastChar 126 "
      "/Widths [" +
      widths +
      "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName "
      "/QuivaSweep /Flags 32 /FontBBox [-200 -600 1200 1400] /ItalicAngle 0 /Ascent 750 "
      "/Descent -250 /CapHeight 700 /StemV 80 >> >>";
  const std::string fonts[] = {
      testing_support::kHelvetica,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      measured,
  };
  const char* wrappers[][2] = {
      {"", ""},
      {"q 0.24 0 0 0.24 0 0 cm q 4.16667 0 0 4.16667 0 0 cm ", " Q Q"},
      {"q 1 0 0 1 20 -30 cm ", " Q"},
      {"q 0.5 0 0 0.5 36 40 cm q 2 0 0 2 0 0 cm ", " Q Q"},
  };
  for (int file = 0; file < 12; ++file) {
    SCOPED_TRACE("file " + std::to_string(file));
    const float size = static_cast<float>(8 + pick(7));
    const float leading = size * (1.05f + 0.1f * static_cast<float>(pick(4)));
    std::vector<std::vector<std::string>> lines(5);
    for (auto& line : lines)
      for (int i = 0; i < 4; ++i) line.push_back(new_word());
    std::string text = "BT /F1 " + testing_support::pdf_number(size) + " Tf " +
                       testing_support::pdf_number(leading) + " TL 72 700 Td ";
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::string shown;
      if (pick(2) == 0) {
        shown = "(";
        for (std::size_t i = 0; i < lines[l].size(); ++i) shown += (i ? " " : "") + lines[l][i];
        shown += ")";
      } else {
        // Kerned inside the words, a space between them.
        shown = "[";
        for (std::size_t i = 0; i < lines[l].size(); ++i) {
          const std::string& w = lines[l][i];
          const std::size_t cut = 1 + w.size() / 2;
          shown += "(" + std::string(i ? " " : "") + w.substr(0, cut) + ") " +
                   std::to_string(pick(41) - 20) + " (" + w.substr(cut) + ") ";
        }
        shown += "]";
      }
      const bool tj = shown[0] == '[';
      if (l == 0)
        text += shown + (tj ? " TJ " : " Tj ");
      else if (!tj && pick(2) == 0)
        text += shown + " ' ";
      else
        text += "T* " + shown + (tj ? " TJ " : " Tj ");
    }
    text += "ET";
    const auto& wrap = wrappers[pick(4)];
    PdfDoc doc;
    doc.fonts = {{"F1", fonts[pick(4)]}};
    PdfPage p;
    p.content = wrap[0] + text + wrap[1];
    if (pick(3) == 0) p.extra = "/CropBox [30 500 560 780]";
    doc.pages.push_back(p);
    const std::string secret = lines[1 + pick(3)][pick(4)];
    std::vector<std::string> kept;
    for (const auto& line : lines)
      for (const std::string& w : line)
        if (w != secret) kept.push_back(w);
    expect_word_redacted(dir_, doc, secret, kept);
  }
}

TEST_F(Redaction, TextTheLocatorCannotSeeStopsTheRedactionAndNothingIsSaved) {
  // The word is shown outside BT ... ET, which the content pass does not take for text; the
  // engine (like poppler and MuPDF) draws it at the CTM's origin, under the second area.
  PdfDoc doc;
  PdfPage p;
  p.content = "q 1 0 0 1 72 700 cm /F1 12 Tf (HIDDEN) Tj Q BT /F1 12 Tf 72 600 Td (Visible) Tj ET";
  doc.pages.push_back(p);
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string out = dir_ / "out.pdf";
  // x 72 ... 160, y 690 ... 715 on the 612 x 792 page; the first area covers nothing.
  RedactionArea empty{0, 0.5, 0.5, 0.1, 0.1, "#000000", std::nullopt};
  RedactionArea hidden{0,          72.0 / 612, (792.0 - 715) / 792, 88.0 / 612,
                       25.0 / 792, "#000000",  std::nullopt};
  auto report = redact_document(in, out, {empty, hidden});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(),
            "Redazione incompleta: testo ancora presente sotto l'area 2 della pagina 1; nessun "
            "file salvato");
  EXPECT_FALSE(std::filesystem::exists(out));
  // In place, the input stays as it was.
  const std::string bytes = read_file(in);
  EXPECT_FALSE(redact_document(in, in, {hidden}));
  EXPECT_EQ(read_file(in), bytes);
}

TEST_F(Redaction, APageThatPaintsWithATextPatternIsRefused) {
  // Neither the content pass nor the engine's text layer looks into a tiling pattern's cell.
  const auto document = [](const std::string& cell) {
    PdfDoc doc;
    doc.shared_objects = {
        stream_object(cell,
                      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 612 "
                      "/YStep 792 /Resources << /Font << /F1 3 0 R >> >>")};
    PdfPage p;
    p.content = "BT /F1 12 Tf 72 600 Td (Visible) Tj ET /Pattern cs /P1 scn 0 0 612 792 re f";
    p.resources_extra = "/Pattern << /P1 4 0 R >>";
    doc.pages.push_back(p);
    return build_pdf(doc);
  };
  const RedactionArea area{0,          72.0 / 612, (792.0 - 715) / 792, 88.0 / 612,
                           25.0 / 792, "#000000",  std::nullopt};
  const std::string out = dir_ / "out.pdf";
  const std::string text = write("text.pdf", document("BT /F1 12 Tf 72 700 Td (HIDDEN) Tj ET"));
  auto refused = redact_document(text, out, {area});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Redazione di testo nei motivi PDF non supportata; nessun file salvato");
  EXPECT_FALSE(std::filesystem::exists(out));
  // A pattern that only paints is no obstacle.
  const std::string plain = write("plain.pdf", document("0 0 1 rg 0 0 10 10 re f"));
  auto done = redact_document(plain, out, {area});
  ASSERT_TRUE(done) << done.error().message();
  expect_qpdf_check(out);
}

TEST_F(Redaction, TheOverlayPaintsOverTheWrappedOldContentWithItsOwnLabelFont) {
  PdfDoc doc;
  PdfPage p;
  p.content = "0.5 0 0 0.5 0 0 cm BT /F1 12 Tf 72 700 Td (Body) Tj ET";
  doc.pages.push_back(p);
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string out = dir_ / "out.pdf";
  RedactionArea a{0, 0.1, 0.1, 0.5, 0.05, "#000000", "REDACTED"};
  RedactionArea b{0, 0.5, 0, 0.5, 0.25, "#ff0000", std::nullopt};
  ASSERT_TRUE(redact_document(in, out, {a, b}));
  expect_qpdf_check(out);
  auto pdf = load_path(out);
  QPDFObjectHandle page = page_at(*pdf, 0);
  QPDFObjectHandle contents = page.getKey("/Contents");
  ASSERT_TRUE(contents.isArray());
  ASSERT_EQ(contents.getArrayNItems(), 4);
  const auto data = [](QPDFObjectHandle s) {
    auto d = s.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
  };
  EXPECT_EQ(data(contents.getArrayItem(0)), "q\n");
  EXPECT_EQ(data(contents.getArrayItem(2)), "Q\n");
  const std::string overlay = data(contents.getArrayItem(3));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(overlay, m, std::regex("/(QuivaRedact[0-9a-f]{32}F) 12.0 Tf")))
      << overlay;
  const std::string font = m[1];
  // The label is centred with Helvetica's widths: "REDACTED" is 5.5 em wide.
  EXPECT_EQ(overlay,
            "q\n0.000 0.000 0.000 rg\n61.20 673.20 306.00 39.60 re\nf\nBT\n1 1 1 rg\n/" + font +
                " 12.0 Tf\n181.20 689.40 Td\n(REDACTED) Tj\nET\n1.000 0.000 0.000 rg\n306.00 "
                "594.00 306.00 198.00 re\nf\nQ\n");
  QPDFObjectHandle f = page.getKey("/Resources").getKey("/Font").getKey("/" + font);
  ASSERT_TRUE(f.isDictionary());
  EXPECT_EQ(f.getKey("/BaseFont").getName(), "/Helvetica");
  EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  if (auto r = render(out)) {
    // The red box covers the top right quarter although the old content scaled the CTM.
    EXPECT_TRUE(near_colour(r->at(500, 100), 0xFF0000));
  }
}

TEST_F(Redaction, LabelsAreWrittenInWindows1252) {
  PdfDoc doc;
  doc.pages.push_back(PdfPage{});
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string out = dir_ / "out.pdf";
  RedactionArea a{0, 0.1, 0.1, 0.8, 0.1, "#000000", "Riservato (€ è)"};
  ASSERT_TRUE(redact_document(in, out, {a}));
  auto pdf = load_path(out);
  QPDFObjectHandle contents = page_at(*pdf, 0).getKey("/Contents");
  QPDFObjectHandle overlay =
      contents.isArray() ? contents.getArrayItem(contents.getArrayNItems() - 1) : contents;
  auto d = overlay.getStreamData(qpdf_dl_generalized);
  const std::string text(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
  EXPECT_NE(text.find("(Riservato \\(\x80 \xE8\\)) Tj"), std::string::npos) << text;
}

// ---- images -------------------------------------------------------------------------------

std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

std::string solid(std::size_t pixels, const std::string& pixel) {
  std::string out;
  for (std::size_t i = 0; i < pixels; ++i) out += pixel;
  return out;
}

// A picture that pdfimages wrote (P5 or P6).
struct Picture {
  int width = 0, height = 0, channels = 0;
  std::string data;
  int at(int x, int y, int c = 0) const {
    return static_cast<unsigned char>(
        data[(static_cast<std::size_t>(y) * width + x) * channels + c]);
  }
};

std::optional<Picture> read_pnm(const std::string& path) {
  const std::string bytes = read_file(path);
  Picture p;
  char kind = 0;
  int maxval = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P%c %d %d %d%n", &kind, &p.width, &p.height, &maxval,
                  &consumed) != 4)
    return std::nullopt;
  p.channels = kind == '6' ? 3 : 1;
  p.data = bytes.substr(static_cast<std::size_t>(consumed) + 1);
  return p;
}

// The images of a page as pdfimages writes them, in drawing order (an image, then its mask).
std::vector<Picture> page_images(const std::string& pdf, int page, const std::string& prefix) {
  std::vector<Picture> out;
  if (!have_tool("pdfimages")) return out;
  const std::string n = std::to_string(page);
  run_shell("pdfimages -f " + n + " -l " + n + " " + quote(pdf) + " " + quote(prefix),
            {.stderr_to = Stderr::kDiscarded});
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "-%03d", i);
    for (const char* ext : {".ppm", ".pgm"}) {
      if (auto p = read_pnm(prefix + name + ext)) out.push_back(*p);
    }
  }
  return out;
}

// The area of points x 100..200, y 600..700 on a 612 x 792 page.
RedactionArea image_area(std::uint64_t page = 0) {
  return RedactionArea{page, 100.0 / 612, 92.0 / 792, 100.0 / 612, 100.0 / 792, "#000000", {}};
}

// The image is 40 x 20 pixels placed on x 100..500, y 500..700: the area covers pixels
// x 0..10 and y 0..10 (the half-point margin reaches into pixel 10).
// A JPEG (not `exact`) is only compared away from the 8 x 8 blocks the edge crosses.
void expect_zeroed_corner(const Picture& p, int original, int channel, bool exact = true) {
  ASSERT_EQ(p.width, 40);
  ASSERT_EQ(p.height, 20);
  for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {7, 7}}) EXPECT_LE(p.at(x, y, channel), 12);
  for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {39, 19}, {30, 5}})
    EXPECT_NEAR(p.at(x, y, channel), original, 12);
  if (!exact) return;
  EXPECT_EQ(p.at(10, 10, channel), 0);
  EXPECT_EQ(p.at(10, 0, channel), 0);
  EXPECT_EQ(p.at(11, 0, channel), original);
  EXPECT_EQ(p.at(0, 11, channel), original);
}

constexpr const char* kDrawImage = "q 400 0 0 200 100 500 cm /Im1 Do Q";

TEST_F(Redaction, ASharedImageIsZeroedUnderTheAreaOnItsPageOnly) {
  if (!have_tool("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  PdfDoc doc;
  const int image = doc.first_shared_object();
  doc.shared_objects.push_back(
      stream_object(solid(40 * 20, "\xC8\x64\x32"),
                    "/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8"));
  for (int i = 0; i < 2; ++i) {
    PdfPage p;
    p.content = kDrawImage;
    p.resources_extra = "/XObject << /Im1 " + testing_support::ref(image) + " >>";
    doc.pages.push_back(p);
  }
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string out = dir_ / "out.pdf";
  auto report = redact_document(in, out, {image_area()});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->images_redacted, 1u);
  expect_qpdf_check(out);
  const auto first = page_images(out, 1, dir_ / "p1");
  ASSERT_EQ(first.size(), 1u);
  for (int c = 0; c < 3; ++c) expect_zeroed_corner(first[0], "\xC8\x64\x32"[c] & 0xFF, c);
  const auto second = page_images(out, 2, dir_ / "p2");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].data, solid(40 * 20, "\xC8\x64\x32"));
}

TEST_F(Redaction, ImagesWithSoftMasksAreZeroedOnBothGrids) {
  if (!have_tool("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  struct Case {
    const char* name;
    std::string image;  // the stream object
    bool jpeg;
  };
  const std::string smask_ref = "/SMask 4 0 R";  // the first shared object after the font
  const Case cases[] = {
      {"Flate",
       stream_object(deflate(solid(40 * 20, "\xC8\x64\x32")),
                     "/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /FlateDecode " +
                         smask_ref),
       false},
      {"JPEG",
       stream_object(jpeg_bytes(40, 20, 200, 100, 50),
                     "/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Filter /DCTDecode " +
                         smask_ref),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDoc doc;
    ASSERT_EQ(doc.first_shared_object(), 4);
    // The soft mask: 40 x 20, grey 255 (opaque) everywhere, Flate.
    doc.shared_objects.push_back(
        stream_object(deflate(std::string(40 * 20, '\xFF')),
                      "/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Filter /FlateDecode"));
    doc.shared_objects.push_back(c.image);
    PdfPage p;
    p.content = kDrawImage;
    p.resources_extra = "/XObject << /Im1 5 0 R >>";
    doc.pages.push_back(p);
    const std::string in = write("in.pdf", build_pdf(doc));
    const std::string out = dir_ / "out.pdf";
    auto report = redact_document(in, out, {image_area()});
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->images_redacted, 1u);
    expect_qpdf_check(out);
    const auto pictures = page_images(out, 1, dir_ / (std::string("img-") + c.name));
    ASSERT_EQ(pictures.size(), 2u);
    for (int ch = 0; ch < 3; ++ch)
      expect_zeroed_corner(pictures[0], "\xC8\x64\x32"[ch] & 0xFF, ch, !c.jpeg);
    expect_zeroed_corner(pictures[1], 255, 0);

    auto pdf = load_path(out);
    QPDFObjectHandle im = page_at(*pdf, 0).getKey("/Resources").getKey("/XObject").getKey("/Im1");
    ASSERT_TRUE(im.isStream());
    EXPECT_EQ(im.getDict().getKey("/Filter").getName(), c.jpeg ? "/DCTDecode" : "/FlateDecode");
    EXPECT_TRUE(im.getDict().getKey("/SMask").isStream());
  }
}

TEST_F(Redaction, AFormIsRedactedForItsPageAndRefusedWhenItShowsText) {
  if (!have_tool("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  const auto doc_with_form = [&](const std::string& form_content) {
    PdfDoc doc;
    const int image = doc.first_shared_object();  // 4
    doc.shared_objects.push_back(
        stream_object(solid(40 * 20, "\xC8\x64\x32"),
                      "/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8"));
    doc.shared_objects.push_back(
        stream_object(form_content,
                      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject "
                      "<< /Im1 " +
                          testing_support::ref(image) + " >> /Font << /F1 3 0 R >> >>"));
    for (int i = 0; i < 2; ++i) {
      PdfPage p;
      p.content = "/Fm1 Do";
      p.resources_extra = "/XObject << /Fm1 5 0 R >>";
      doc.pages.push_back(p);
    }
    return build_pdf(doc);
  };
  const std::string in = write("in.pdf", doc_with_form(kDrawImage));
  const std::string out = dir_ / "out.pdf";
  auto report = redact_document(in, out, {image_area()});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->forms_redacted, 1u);
  EXPECT_EQ(report->images_redacted, 1u);
  expect_qpdf_check(out);
  const auto first = page_images(out, 1, dir_ / "f1");
  ASSERT_EQ(first.size(), 1u);
  expect_zeroed_corner(first[0], 0xC8, 0);
  const auto second = page_images(out, 2, dir_ / "f2");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].data, solid(40 * 20, "\xC8\x64\x32"));

  const std::string texty =
      write("texty.pdf", doc_with_form("BT /F1 12 Tf 72 100 Td (Far away) Tj ET"));
  const std::string refused = dir_ / "refused.pdf";
  auto r = redact_document(texty, refused, {image_area()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "Redazione di testo nei moduli PDF non supportata; nessun file salvato");
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// ---- annotations, pages, copies -------------------------------------------------------------

TEST_F(Redaction, AnnotationsMeetingAnAreaLeaveTheFile) {
  PdfDoc doc;
  PdfPage p;
  p.content = "BT /F1 12 Tf 72 100 Td (Body) Tj ET";
  doc.pages.push_back(p);
  const int n = doc.first_extra_object();
  const auto ref = [&](int i) { return testing_support::ref(n + i); };
  doc.pages[0].extra =
      "/Annots [" + ref(0) + " " + ref(1) + " " + ref(2) + " " + ref(3) + " " + ref(4) + "]";
  // Under the area: a note (with a pop-up and a reply elsewhere on the page) and a text field;
  // away from it: another note.
  doc.catalog_extra = "/AcroForm << /Fields [" + ref(4) + "] >>";
  doc.extra_objects = {
      "<< /Type /Annot /Subtype /Text /Rect [150 650 170 670] /Contents (SECRET NOTE) /Popup " +
          ref(1) + " >>",
      "<< /Type /Annot /Subtype /Popup /Rect [400 400 500 500] /Parent " + ref(0) + " >>",
      "<< /Type /Annot /Subtype /Text /Rect [400 300 420 320] /Contents (SECRET REPLY) /IRT " +
          ref(0) + " >>",
      "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (Kept note) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (SECRET VALUE) /Rect [110 610 190 "
      "630] >>",
  };
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string out = dir_ / "out.pdf";
  auto report = redact_document(in, out, {image_area()});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->annotations_removed, 4u);
  bool logged = false;
  for (const std::string& line : report->log)
    logged = logged || line == "Pagina 1: 4 annotazioni sotto le aree rimosse";
  EXPECT_TRUE(logged);
  expect_qpdf_check(out);
  expect_gone_everywhere(out, "SECRET");
  EXPECT_NE(read_file(out).find("Kept note"), std::string::npos);
  auto pdf = load_path(out);
  EXPECT_EQ(page_at(*pdf, 0).getKey("/Annots").getArrayNItems(), 1);
  EXPECT_EQ(pdf->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 0);
}

TEST_F(Redaction, EmptyListsAndMissingPages) {
  PdfDoc doc;
  doc.pages.push_back(PdfPage{});
  const std::string in = write("in.pdf", build_pdf(doc));
  const std::string before = read_file(in);
  ASSERT_TRUE(redact_document(in, in, {}));
  EXPECT_EQ(read_file(in), before);
  const std::string copy = dir_ / "copy.pdf";
  const std::string not_pdf = write("notes.txt", "not a PDF");
  ASSERT_TRUE(redact_document(not_pdf, copy, {}));
  EXPECT_EQ(read_file(copy), "not a PDF");

  const std::string out = dir_ / "out.pdf";
  auto report = redact_document(in, out, {image_area(5)});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->pages, 0u);
  EXPECT_EQ(report->log, (std::vector<std::string>{"Pagina 6 inesistente: 1 area ignorata"}));
  expect_qpdf_check(out);

  auto broken = redact_document(not_pdf, out, {image_area()});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message().rfind("Caricamento fallito: ", 0), 0u);
}

TEST_F(Redaction, InPlaceThroughTheCommandAndAFailedSaveLeavesTheInputByteIdentical) {
  PdfDoc d;
  for (int i = 0; i < 40; ++i) {
    PdfPage p;
    p.content = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + " SECRET of some size) Tj ET";
    d.pages.push_back(p);
  }
  const std::string in = write("in.pdf", build_pdf(d));
  const std::string before = read_file(in);
  ASSERT_GT(before.size(), 8192u);
  // The whole band of the line on page 4.
  const nlohmann::json areas = nlohmann::json::array(
      {{{"page", 3}, {"x", 0}, {"y", 0.1}, {"width", 1}, {"height", 0.02}, {"color", "#000000"}}});
  const std::string args =
      nlohmann::json{{"path", in}, {"outputPath", in}, {"redactions", areas}}.dump();
  const std::string invoke = std::string(QUIVA_BIN_DIR) + "/quiva-invoke";
  const auto limited = run_shell("trap '' XFSZ; ulimit -f 4; exec " + quote(invoke) +
                                 " apply_redactions " + quote(args));
  EXPECT_FALSE(limited.ok()) << limited.output;
  EXPECT_EQ(read_file(in), before);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.pdf"}));
  const auto done = run_shell(quote(invoke) + " apply_redactions " + quote(args));
  ASSERT_TRUE(done.ok()) << done.output;
  const auto reply = nlohmann::json::parse(done.output);
  EXPECT_EQ(reply["pages"], 1);
  EXPECT_EQ(reply["text_operations"], 1);
  expect_qpdf_check(in);
  if (auto text = pdf_text(in)) {
    EXPECT_EQ(text->find("Page 3 SECRET"), std::string::npos);
    EXPECT_NE(text->find("Page 4 SECRET"), std::string::npos);
  }
}

TEST(RedactionAreas, ReadsKeyedAndPositionalRecords) {
  struct Case {
    const char* name;
    const char* json;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      {"keyed", R"([{"page":3,"x":0.1,"y":0.2,"width":0.3,"height":0.4,"color":"#000000"}])", ""},
      {"positional", R"([[3,0.1,0.2,0.3,0.4,"#000000",null]])", ""},
      {"no colour", R"([{"page":3,"x":0.1,"y":0.2,"width":0.3,"height":0.4}])",
       "missing field `color`"},
      {"negative page",
       R"([{"page":-3,"x":0.1,"y":0.2,"width":0.3,"height":0.4,"color":"#000000"}])",
       "invalid value"},
      {"short", R"([[3,0.1,0.2,0.3,0.4,"#000000"]])",
       "invalid length 6, expected struct RedactionArea with 7 elements"},
      {"long", R"([[3,0.1,0.2,0.3,0.4,"#000000",null,1]])",
       "invalid length 8, expected fewer elements in array"},
      {"not a list", R"({"page":3})", "invalid type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_redaction_areas(nlohmann::json::parse(c.json));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ((*r)[0].page, 3u);
      EXPECT_DOUBLE_EQ((*r)[0].height, 0.4);
      EXPECT_FALSE((*r)[0].label);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    }
  }
}

}  // namespace
}  // namespace quiva
