// The engine's font lookup on the host (engine/src/system_fonts.cpp), over this machine's
// fontconfig: which face a PDF font name gets, and the bytes GetFontData hands PDFium.
#include "system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Whether fontconfig lists the face at path/index as fixed-pitch.
bool fixed_pitch(const fonts::Face& f) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(f.path.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(f.index));
  FcObjectSet* objects = FcObjectSetBuild(FC_SPACING, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  bool fixed = false;
  for (int i = 0; set && i < set->nfont; ++i) {
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch)
      fixed = fixed || spacing >= FC_MONO;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return fixed;
}

// The families fontconfig's configuration puts in place of a generic name ("serif").
std::vector<std::string> generic_families(const char* generic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &value) == FcResultMatch; ++n)
    out.emplace_back(reinterpret_cast<const char*>(value));
  FcPatternDestroy(pattern);
  return out;
}

// Whether fontconfig says the face covers the language.
bool covers_language(const fonts::Face& f, const char* lang) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(f.path.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(f.index));
  FcObjectSet* objects = FcObjectSetBuild(FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  bool covered = false;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch)
      covered = covered || FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) !=
                               FcLangDifferentLang;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return covered;
}

bool family_installed(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  const bool found = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

TEST(SystemFonts, MapsDocumentFontNamesToInstalledFaces) {
  // What the lookup promises, whatever else the machine has installed: a name gets its own
  // family or one metric-compatible with it (scripts/install-deps brings one of each), a
  // fixed-pitch request a fixed-pitch face, an unknown serif name a face the configuration
  // counts as serif.
  struct Case {
    const char* face;
    int weight, pitch_family;
    std::vector<std::string> families;  // empty: checked by kind below
  } cases[] = {
      {"Arial", 400, 0, {"Arial", "Liberation Sans", "Arimo"}},
      {"ABCDEF+Arial,Bold", 400, 0, {"Arial", "Liberation Sans", "Arimo"}},
      {"TimesNewRomanPSMT", 400, 0, {"Times New Roman", "Liberation Serif", "Tinos"}},
      {"Calibri", 700, 0, {"Calibri", "Carlito"}},
      {"Helvetica-Bold",
       700,
       0,
       {"Helvetica", "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans", "Arimo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const fonts::Face f = mapped(c.face, fonts::kCharsetAnsi, c.weight, c.pitch_family);
    EXPECT_TRUE(contains(c.families, f.family)) << f.family;
    EXPECT_EQ(f.charset, fonts::kCharsetAnsi);
  }
  // Fixed pitch as fontconfig reads it from the file, or a family its configuration lists as
  // monospace: it reads no spacing from some monospaced faces (Noto Sans Mono has glyphs of
  // other widths beside its Latin ones).
  const std::vector<std::string> monospace = generic_families("monospace");
  for (const char* name : {"Courier", "QuivaNoSuchMono"}) {
    SCOPED_TRACE(name);
    const fonts::Face f = mapped(name, fonts::kCharsetAnsi, 400, fonts::kPitchFixed);
    EXPECT_TRUE(fixed_pitch(f) || contains(monospace, f.family)) << f.family << " " << f.path;
  }
  const fonts::Face serif =
      mapped("QuivaNoSuchSerif", fonts::kCharsetAnsi, 400, fonts::kFamilyRoman);
  EXPECT_TRUE(contains(generic_families("serif"), serif.family)) << serif.family;
  EXPECT_FALSE(fixed_pitch(serif)) << serif.family;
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
    EXPECT_TRUE(covers_language(f, "ja")) << f.family;
    EXPECT_EQ(f.charset, fonts::kCharsetShiftJis);
  }
  // Where the machine has a Japanese serif and sans face (scripts/install-deps brings both),
  // Mincho and Gothic do not share one.
  const fonts::Face mincho = mapped("MS-Mincho", fonts::kCharsetShiftJis);
  const fonts::Face gothic = mapped("MS-Gothic", fonts::kCharsetShiftJis);
  EXPECT_TRUE(covers_language(gothic, "ja")) << gothic.family;
  EXPECT_NE(mincho.path + std::to_string(mincho.index), gothic.path + std::to_string(gothic.index));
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
  // Cambria only through itself or its metric-compatible Caladea.
  EXPECT_EQ(has("Cambria"), family_installed("Cambria") || family_installed("Caladea"));
  for (const auto& [family, charset] : families)
    for (char c : family) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << family;
  // GetFont: the family itself, blanks and case aside, never a substitute.
  fonts::Face f;
  EXPECT_TRUE(fonts::font_by_family("dejavusans", &f));
  EXPECT_EQ(f.family, "DejaVu Sans");
  EXPECT_FALSE(fonts::font_by_family("Calibri", &f));
}
