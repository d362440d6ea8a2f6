// Font objects for drawn text and the widths of a page's fonts.
#include "pdf/content/fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using content_test::load_objects;

TEST(StandardFontName, PicksTheGroupAndStyle) {
  struct Case {
    std::optional<std::string> family;
    bool bold, italic;
    const char* name;
  };
  const Case cases[] = {
      {std::nullopt, true, true, "Helvetica-BoldOblique"},
      {"Times", false, true, "Times-Italic"},
      {"Times-Roman", false, false, "Times-Roman"},
      {"Courier", true, false, "Courier-Bold"},
      {"Arial", false, false, "Helvetica"},
      {"courier", false, false, "Helvetica"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(standard_font_name(c.family, c.bold, c.italic), c.name);
  }
}

TEST(AddFontObject, StandardNamesAreType1WithWinAnsiOthersFallBackToHelvetica) {
  QPDF pdf;
  pdf.emptyPDF();
  for (const char* n : {"Helvetica-Bold", "Symbol", "ZapfDingbats"}) {
    SCOPED_TRACE(n);
    QPDFObjectHandle font = add_font_object(pdf, n);
    EXPECT_TRUE(font.isIndirect());
    EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type1");
    EXPECT_EQ(font.getKey("/BaseFont").getName(), std::string("/") + n);
    EXPECT_EQ(font.getKey("/Encoding").getName(), "/WinAnsiEncoding");
  }
  // Not a standard name, and not a family that resolves to an acceptable file.
  for (const char* n : {"Times", "arial", "Comic Sans", "Trebuchet-Bold"}) {
    SCOPED_TRACE(n);
    if (find_system_font(n)) continue;  // a machine that has the real family
    QPDFObjectHandle font = add_font_object(pdf, n);
    EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_FALSE(font.hasKey("/Encoding"));
  }
}

TEST(AddFontObject, ArialEmbedsItsMetricCompatibleTrueTypeFile) {
  auto file = find_system_font("Arial-Bold");
  if (!file) GTEST_SKIP() << "no Arial or Liberation Sans Bold (fonts-liberation2) installed";
  EXPECT_TRUE(file->family == "Arial" || file->family == "Liberation Sans" ||
              file->family == "Arimo")
      << file->family;
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = add_font_object(pdf, "Arial-Bold");
  EXPECT_EQ(font.getKey("/Subtype").getName(), "/TrueType");
  EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Arial-Bold");
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  EXPECT_EQ(descriptor.getKey("/Flags").getIntValue(), 32);
  EXPECT_EQ(descriptor.getKey("/FontBBox").unparse(), "[ -1000 -200 1000 800 ]");
  QPDFObjectHandle stream = descriptor.getKey("/FontFile2");
  ASSERT_TRUE(stream.isStream());
  EXPECT_EQ(stream.getDict().getKey("/Length1").getIntValue(),
            static_cast<long long>(file->bytes.size()));
  // A family that fontconfig answers with an unrelated font is not taken.
  EXPECT_FALSE(find_system_font("Impact") && find_system_font("Impact")->family != "Impact");
}

TEST(StandardFontWidths, FindsTheTableByBaseFontName) {
  struct Case {
    const char* name;
    int space;  // 0: no table
  };
  const Case cases[] = {
      {"Helvetica", 278}, {"ABCDEF+Arial,Bold", 278}, {"Times-Roman", 250}, {"Courier-Bold", 600},
      {"ArialNarrow", 0}, {"Helvetica-Light", 0},     {"Symbol", 0},        {"Tim", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* table = standard_font_widths(c.name);
    EXPECT_EQ(table == nullptr ? 0 : (*table)[0], c.space);
  }
  const auto& helvetica = *standard_font_widths("Helvetica");
  EXPECT_EQ(helvetica['A' - 32], 667);
  EXPECT_EQ(helvetica[39 - 32], 191);
  EXPECT_EQ(helvetica[145 - 32], 222);
  EXPECT_EQ(helvetica[128 - 32], 556);
  EXPECT_EQ(helvetica[127 - 32], 0);
  const auto& times = *standard_font_widths("Times-Roman");
  EXPECT_EQ(times['A' - 32], 722);
  EXPECT_EQ(times['a' - 32], 444);
  EXPECT_EQ(times[128 - 32], 500);
  EXPECT_EQ(standard_font_widths("ABCDEF+Arial,Bold"), standard_font_widths("Helvetica-Bold"));
}

// The widths table of a page whose font F is `font`.
FontMetricsTable metrics_of(const std::string& font, const std::string& extra = "<< >>") {
  auto pdf = load_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 4 0 R >> >> >>", font, extra});
  return read_page_font_metrics(pdf->getObject(3, 0));
}

TEST(ReadPageFontMetrics, WidthsFromTheFontDictionaries) {
  struct Case {
    const char* name;
    std::string font;
    std::vector<std::pair<std::uint32_t, float>> widths;
  };
  const Case cases[] = {
      {"simple",
       "<< /Type /Font /Subtype /TrueType /FirstChar 32 /Widths [250 333] >>",
       {{32, 250}, {33, 333}, {34, 500}, {31, 500}}},
      {"missing width",
       "<< /Subtype /TrueType /FirstChar 32 /Widths [250] /FontDescriptor 5 0 R >>",
       {{32, 250}, {40, 321}}},
      {"name in widths",
       "<< /Subtype /TrueType /FirstChar 0 /Widths [100 /x 300] >>",
       {{0, 100}, {1, 0}, {2, 300}}},
      {"real first char", "<< /Subtype /TrueType /FirstChar 32.0 /Widths [250] >>", {{0, 250}}},
      {"type0",
       "<< /Subtype /Type0 /DescendantFonts [<< /W [1 [500 600] 10 12 700] >>] >>",
       {{1, 500}, {2, 600}, {10, 700}, {12, 700}, {13, 1000}}},
      {"type0 wide range",
       "<< /Subtype /Type0 /DescendantFonts [<< /W [0 70000 5 100 [400]] >>] >>",
       {{5, 1000}, {100, 400}}},
      {"helvetica standard",
       "<< /Subtype /Type1 /BaseFont /Helvetica >>",
       {{32, 278}, {39, 222}, {96, 222}, {127, 500}, {200, 500}}},
      {"helvetica winansi",
       "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       {{39, 191}, {96, 333}, {127, 500}, {232, 556}}},
      {"courier bold", "<< /Subtype /Type1 /BaseFont /Courier-Bold >>", {{65, 600}, {300, 600}}},
      {"differences",
       "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /a /b] >> >>",
       {{65, 500}, {66, 500}, {67, 722}}},
      {"type3, widths in glyph space",
       "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50 60] >>",
       {{65, 500}, {66, 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = metrics_of(c.font, "<< /MissingWidth 321 >>");
    ASSERT_EQ(table.count("F"), 1u);
    for (const auto& [code, width] : c.widths) {
      SCOPED_TRACE(code);
      EXPECT_EQ(table.at("F").width_of(code), width);
    }
  }
}

TEST(ReadPageFontMetrics, FontsThatCannotBeMeasuredAreLeftOut) {
  for (const char* font :
       {"<< /Subtype /TrueType /Widths [] >>", "<< /Subtype /Type1 /BaseFont /ArialNarrow >>",
        "<< /Subtype /Type1 /BaseFont /Symbol >>",
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>",
        "<< /Subtype /Type0 /DescendantFonts [] >>",
        "<< /Subtype /Type3 /FirstChar 0 /Widths [1] >>"}) {
    SCOPED_TRACE(font);
    EXPECT_EQ(metrics_of(font).count("F"), 0u);
  }
}

TEST(ReadPageFontMetrics, InheritedFontsCountAndTheNearerLevelWins) {
  auto pdf = load_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /A 4 0 R /B 4 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /A 5 0 R >> >> >>",
      "<< /Subtype /Type1 /BaseFont /Courier >>",
      "<< /Subtype /Type1 /BaseFont /Times-Roman >>",
  });
  auto table = read_page_font_metrics(pdf->getObject(3, 0));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("A").width_of(32), 250);  // the page's Times
  EXPECT_EQ(table.at("B").width_of(32), 600);  // the parent's Courier
}

}  // namespace
}  // namespace quiva
