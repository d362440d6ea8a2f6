// The text-run locator: which show operations lie under an area, what replaces a run removed
// whole, and the glyph-by-glyph rebuild that keeps the glyphs left where they stood.
#include "pdf/content/redact/text_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

std::vector<ContentOp> parse(const std::string& text) {
  auto ops = parse_content_bytes(text);
  if (!ops) throw std::runtime_error(ops.error().message());
  return *ops;
}

std::string encode(const std::vector<ContentOp>& ops) {
  auto bytes = encode_content_ops(ops);
  if (!bytes) throw std::runtime_error(bytes.error().message());
  return *bytes;
}

// A one-byte font in which every glyph has the same width.
FontMetricsTable even_font(const std::string& name, float width) {
  FontMetrics m;
  m.first_char = 0;
  m.widths.assign(256, width);
  m.default_width = width;
  return {{name, m}};
}

// A two-byte font in which codes 0x0041 ... 0x0043 are one em wide.
FontMetricsTable composite_font() {
  FontMetrics m;
  m.composite = true;
  m.default_width = 0;
  for (std::uint32_t code : {0x41u, 0x42u, 0x43u}) m.cid_widths[code] = 1000;
  return {{"F2", m}};
}

struct Case {
  const char* name;
  std::string content;
  std::vector<AreaRect> areas;
  bool whole_runs_only;
  FontMetricsTable fonts;
  std::string expected;  // the encoded operations after the call
  std::size_t count;
};

TEST(TextRuns, RewritesWhatLiesUnderTheAreas) {
  const FontMetricsTable none;
  const FontMetricsTable f1 = even_font("F1", 500);
  const FontMetricsTable wide = even_font("F1", 1000);
  const Case cases[] = {
      // 5 × 0.55 × 10 = 27.5 wide: x 100 … 127.5, y 97.5 … 109.5.
      {"contained, font not measured",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{90, 690, 200, 720}},
       false,
       none,
       "BT\n/F1 10 Tf\n100 700 Td\n[-2750] TJ\nET",
       1},
      {"touched, font not measured: removed whole",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{110, 690, 200, 720}},
       false,
       none,
       "BT\n/F1 10 Tf\n100 700 Td\n[-2750] TJ\nET",
       1},
      {"outside BT ... ET nothing is text",
       "/F1 10 Tf (Hello) Tj",
       {{0, 0, 1000, 1000}},
       false,
       none,
       "/F1 10 Tf\n(Hello) Tj",
       0},
      {"an area beside the line",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{100, 720, 200, 760}},
       false,
       f1,
       "BT\n/F1 10 Tf\n100 700 Td\n(Hello) Tj\nET",
       0},
      {"glyphs e, l, l removed",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{108, 690, 116, 720}},
       false,
       f1,
       "BT\n/F1 10 Tf\n100 700 Td\n[(H) -1500 (o)] TJ\nET",
       1},
      {"the kerning joins the removed widths",
       "BT /F1 10 Tf 100 700 Td [(He) 200 (llo)] TJ ET",
       {{108, 690, 116, 720}},
       false,
       f1,
       "BT\n/F1 10 Tf\n100 700 Td\n[(H) -1300 (o)] TJ\nET",
       1},
      {"a removed space carries the word spacing",
       "BT /F1 10 Tf 3 Tw 100 700 Td (a b) Tj ET",
       {{105.5f, 690, 106, 720}},
       false,
       f1,
       "BT\n/F1 10 Tf\n3 Tw\n100 700 Td\n[(a) -800 (b)] TJ\nET",
       1},
      {"' and \" rewritten keep their line step and spacing",
       "BT /F1 10 Tf 12 TL 100 712 Td (Hello) ' 1 2 (Hello) \" ET",
       {{0, 0, 1000, 1000}},
       false,
       f1,
       "BT\n/F1 10 Tf\n12 TL\n100 712 Td\nT*\n[-2500] TJ\n1 Tw\n2 Tc\nT*\n[-3500] TJ\nET",
       2},
      {"whole runs only: half a run stays",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{108, 690, 116, 720}},
       true,
       f1,
       "BT\n/F1 10 Tf\n100 700 Td\n(Hello) Tj\nET",
       0},
      {"whole runs only: a contained run goes",
       "BT /F1 10 Tf 100 700 Td (Hello) Tj ET",
       {{99.5f, 698, 125.5f, 720}},
       true,
       f1,
       "BT\n/F1 10 Tf\n100 700 Td\n[-2500] TJ\nET",
       1},
      // Turned by 90°: the run goes up from (300, 100); glyph i spans y 100 + 10i … 110 + 10i
      // and x 290.5 … 302.5. An axis-aligned box along x would miss the area.
      {"turned text: the glyphs under the area go",
       "BT /F1 10 Tf 0 1 -1 0 300 100 Tm (Hello) Tj ET",
       {{290, 130, 310, 160}},
       false,
       wide,
       "BT\n/F1 10 Tf\n0 1 -1 0 300 100 Tm\n[(Hel) -2000] TJ\nET",
       1},
      {"skewed by the CTM: measured in page space",
       "q 1 0 1 1 0 0 cm BT /F1 10 Tf 1 0 0 1 100 100 Tm (Hello) Tj ET Q",
       {{245, 104, 255, 110}},
       false,
       wide,
       "q\n1 0 1 1 0 0 cm\nBT\n/F1 10 Tf\n1 0 0 1 100 100 Tm\n[(Hel) -2000] TJ\nET\nQ",
       1},
      {"two-byte codes are tested in pairs",
       "BT /F2 10 Tf 100 700 Td <004100420043> Tj ET",
       {{112, 690, 118, 720}},
       false,
       composite_font(),
       std::string("BT\n/F2 10 Tf\n100 700 Td\n[(\0A) -1000 (\0C)] TJ\nET", 47),
       1},
      {"marked content around removed text loses its replacement text",
       "/Span <</ActualText (Hello) /Lang (en)>> BDC BT /F1 10 Tf 100 700 Td (Hello) Tj ET EMC "
       "/Span <</ActualText (World)>> BDC BT /F1 10 Tf 100 600 Td (World) Tj ET EMC",
       {{90, 690, 200, 720}},
       false,
       f1,
       "/Span <</Lang (en) >> BDC\nBT\n/F1 10 Tf\n100 700 Td\n[-2500] TJ\nET\nEMC\n/Span "
       "<</ActualText (World) >> BDC\nBT\n/F1 10 Tf\n100 600 Td\n(World) Tj\nET\nEMC",
       1},
      {"Q restores the font that q saved",
       "BT /F1 10 Tf q /F9 40 Tf Q 100 700 Td (Hello) Tj ET",
       {{108, 690, 116, 720}},
       false,
       f1,
       "BT\n/F1 10 Tf\nq\n/F9 40 Tf\nQ\n100 700 Td\n[(H) -1500 (o)] TJ\nET",
       1},
      {"the text rise lifts the run",
       "BT /F1 10 Tf 20 Ts 100 700 Td (Hello) Tj ET",
       {{100, 718, 125, 722}},
       false,
       f1,
       "BT\n/F1 10 Tf\n20 Ts\n100 700 Td\n[-2500] TJ\nET",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ops = parse(c.content);
    EXPECT_EQ(remove_text_under_areas(ops, c.areas, c.whole_runs_only, c.fonts), c.count);
    EXPECT_EQ(encode(ops), c.expected);
  }
}

TEST(TextRuns, LaterTextKeepsItsPlaceAfterAWholeRemoval) {
  // The second run follows the first on the same line: after the first is replaced by a
  // number of the same advance, the second is still measured (and found) where it was.
  auto ops = parse("BT /F1 10 Tf 100 700 Td (Hello) Tj (World) Tj ET");
  const auto fonts = even_font("F1", 500);
  ASSERT_EQ(remove_text_under_areas(ops, {{95, 690, 124.5f, 720}}, false, fonts), 1u);
  ASSERT_EQ(remove_text_under_areas(ops, {{124.5f, 690, 151, 720}}, false, fonts), 1u);
  EXPECT_EQ(encode(ops), "BT\n/F1 10 Tf\n100 700 Td\n[-2500] TJ\n[-2500] TJ\nET");
}

TEST(TextRuns, OperationsTiedToAnAreaAreJudgedAgainstItAlone) {
  auto ops = parse("BT /F1 10 Tf 100 700 Td (Hello) Tj 0 -20 Td (World) Tj ET");
  OpAreaMap tied{{3, AreaRect{100, 695, 110, 705}}};
  EXPECT_EQ(locate_text_runs(ops, {}, tied, true, even_font("F1", 500)), 1u);
  EXPECT_EQ(encode(ops), "BT\n/F1 10 Tf\n100 700 Td\n[-2500] TJ\n0 -20 Td\n(World) Tj\nET");
  auto untouched = parse("BT (x) Tj ET");
  EXPECT_EQ(locate_text_runs(untouched, {}, {}, false, {}), 0u);
}

}  // namespace
}  // namespace quiva
