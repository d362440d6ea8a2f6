// The engine's font lookup on the host (engine/src/system_fonts.cpp), over this machine's
// fontconfig: which face a PDF font name gets, and the bytes GetFontData hands PDFium.
#include "system_fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fonts = engine::fonts;

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) |
         d[at + 3];
}

constexpr uint32_t tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

fonts::Face mapped(const std::string& face, int charset = fonts::kCharsetAnsi, int weight = 400,
                   int pitch_family = 0) {
  fonts::Request r;
  r.face = face;
  r.charset = charset;
  r.weight = weight;
  r.pitch_family = pitch_family;
  fonts::Face f;
  EXPECT_TRUE(fonts::map_font(r, &f)) << face;
  return f;
}

}  // namespace

TEST(SystemFonts, MapsDocumentFontNamesToInstalledFaces) {
  // The faces scripts/install-deps brings; fontconfig's aliases pick them.
  struct Case {
    const char* face;
    int charset, weight, pitch_family;
    const char* family;
  } cases[] = {
      {"Arial", fonts::kCharsetAnsi, 400, 0, "Liberation Sans"},
      {"ABCDEF+Arial,Bold", fonts::kCharsetAnsi, 400, 0, "Liberation Sans"},
      {"TimesNewRomanPSMT", fonts::kCharsetAnsi, 400, 0, "Liberation Serif"},
      {"Calibri", fonts::kCharsetAnsi, 700, 0, "Carlito"},
      {"Courier", fonts::kCharsetAnsi, 400, fonts::kPitchFixed, "Nimbus Mono PS"},
      {"Helvetica-Bold", fonts::kCharsetAnsi, 700, 0, "Nimbus Sans"},
      // Unknown names get a face of their kind.
      {"QuivaNoSuchSerif", fonts::kCharsetAnsi, 400, fonts::kFamilyRoman, "DejaVu Serif"},
      {"QuivaNoSuchMono", fonts::kCharsetAnsi, 400, fonts::kPitchFixed, "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const fonts::Face f = mapped(c.face, c.charset, c.weight, c.pitch_family);
    EXPECT_EQ(f.family, c.family);
    EXPECT_EQ(f.charset, fonts::kCharsetAnsi);
  }
  // A bold request or a bold name gets the bold file of the family.
  EXPECT_NE(mapped("Calibri", fonts::kCharsetAnsi, 700).path, mapped("Calibri").path);
  EXPECT_NE(mapped("ABCDEF+Arial,Bold").path, mapped("Arial").path);
}

TEST(SystemFonts, AnEastAsianCharsetOnlyGetsAFaceOfThatLanguage) {
  // A Japanese document that names a Latin font (or an unknown one) still needs kana and kanji:
  // the face reports the charset asked for, and a Mincho name gets a serif face.
  for (const char* name : {"Arial", "MS-Mincho", "QuivaNoSuchFont"}) {
    SCOPED_TRACE(name);
    const fonts::Face f = mapped(name, fonts::kCharsetShiftJis);
    EXPECT_NE(f.family.find("CJK"), std::string::npos) << f.family;
    EXPECT_EQ(f.charset, fonts::kCharsetShiftJis);
  }
  EXPECT_NE(mapped("MS-Mincho", fonts::kCharsetShiftJis).family.find("Serif"), std::string::npos);
  EXPECT_NE(mapped("MS-Gothic", fonts::kCharsetShiftJis).family.find("Sans"), std::string::npos);
  // Without a charset, the name tells the language.
  EXPECT_EQ(mapped("SimSun").charset, fonts::kCharsetGb2312);
  EXPECT_EQ(mapped("Batang").charset, fonts::kCharsetHangul);
}

TEST(SystemFonts, FontDataOfACollectionFaceStartsAtItsOwnOffset) {
  // PDFium finds a face of a .ttc as (whole size - size of table 0) among the collection's
  // offsets; a lone file has no collection data.
  const fonts::Face korean = mapped("Batang", fonts::kCharsetHangul);
  const std::vector<uint8_t> ttc = file_bytes(korean.path);
  ASSERT_GT(ttc.size(), 16u);
  ASSERT_EQ(be32(ttc, 0), tag("ttcf"));
  ASSERT_GT(korean.index, 0u) << "expected a face past the first in " << korean.path;
  const uint32_t offset = be32(ttc, 12 + 4 * korean.index);

  EXPECT_EQ(fonts::font_data(korean, tag("ttcf"), nullptr, 0), ttc.size());
  EXPECT_EQ(fonts::font_data(korean, 0, nullptr, 0), ttc.size() - offset);
  std::vector<uint8_t> head(fonts::font_data(korean, tag("head"), nullptr, 0));
  ASSERT_EQ(head.size(), 54u);
  EXPECT_EQ(fonts::font_data(korean, tag("head"), head.data(), head.size()), 54u);
  EXPECT_EQ(be32(head, 12), 0x5F0F3CF5u);  // the 'head' table's magic number
  // A short buffer gets the first bytes (PDFium checksums the first KiB of a collection).
  std::vector<uint8_t> first(16);
  EXPECT_EQ(fonts::font_data(korean, tag("ttcf"), first.data(), first.size()), ttc.size());
  EXPECT_EQ(be32(first, 0), tag("ttcf"));

  const fonts::Face lone = mapped("Arial");
  const std::vector<uint8_t> ttf = file_bytes(lone.path);
  EXPECT_EQ(fonts::font_data(lone, tag("ttcf"), nullptr, 0), 0u);
  EXPECT_EQ(fonts::font_data(lone, 0, nullptr, 0), ttf.size());
  EXPECT_EQ(fonts::font_data(lone, tag("QVxx"), nullptr, 0), 0u);

  fonts::Face missing = lone;
  missing.path = "/nonexistent/quiva-font.ttf";
  EXPECT_EQ(fonts::font_data(missing, 0, nullptr, 0), 0u);
}

TEST(SystemFonts, InstalledFamiliesHaveLatinNamesAndIncludeResolvableAliases) {
  const auto& families = fonts::installed_families();
  ASSERT_FALSE(families.empty());
  auto has = [&](const std::string& name) {
    for (const auto& [family, charset] : families)
      if (family == name) return true;
    return false;
  };
  EXPECT_TRUE(has("DejaVu Sans"));
  EXPECT_TRUE(has("Liberation Sans"));
  EXPECT_TRUE(has("Calibri"));  // through Carlito
  EXPECT_FALSE(has("Cambria")) << "no metric-compatible face is installed for it";
  for (const auto& [family, charset] : families)
    for (char c : family) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << family;
  // GetFont: the family itself, blanks and case aside, never a substitute.
  fonts::Face f;
  EXPECT_TRUE(fonts::font_by_family("dejavusans", &f));
  EXPECT_EQ(f.family, "DejaVu Sans");
  EXPECT_FALSE(fonts::font_by_family("Calibri", &f));
}
