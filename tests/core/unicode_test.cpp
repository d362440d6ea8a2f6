#include "core/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace quiva {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Unicode, LowerCasingIsFullAndContextual) {
  const TextCase cases[] = {
      {"ascii", "Report.PDF", "report.pdf"},
      {"empty", "", ""},
      {"accented latin", "ÀÉÎÕÜ", "àéîõü"},
      // Final sigma: a capital sigma at the end of a word becomes ς, elsewhere σ.
      {"final sigma", "ΟΔΟΣ", "οδος"},
      {"final sigma before space", "ΟΔΟΣ ΣΑ", "οδος σα"},
      {"lone sigma", "Σ", "σ"},
      // One-to-many: İ (U+0130) lowers to i + combining dot above in the root locale.
      {"dotted capital I", "İ", "i\xCC\x87"},
      {"cyrillic", "ДОКУМЕНТ", "документ"},
      {"supplementary plane", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // DESERET CAPITAL LONG I
      {"ill-formed bytes become U+FFFD",
       "A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_lower_full(c.input), c.expected);
  }
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceOnly) {
  const TextCase cases[] = {
      {"ascii spaces", "  a b  ", "a b"},
      {"tabs and line ends", "\t\r\n a \n", "a"},
      {"no-break space and ideographic space",
       "\xC2\xA0\xE3\x80\x80"
       "x"
       "\xE3\x80\x80",
       "x"},
      {"line and paragraph separators", "\xE2\x80\xA8y\xE2\x80\xA9", "y"},
      {"next line U+0085", "\xC2\x85z", "z"},
      {"only white space", " \t\xC2\xA0", ""},
      // Zero-width space and the BOM are not White_Space.
      {"zero width space kept",
       "\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},
      {"byte order mark kept",
       "\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},
      {"ill-formed byte stops the trim", " \xFF ", "\xFF"},
      {"truncated sequence at the end", "a \xE3\x80", "a \xE3\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(trim_white_space(c.input)), c.expected);
  }
}

TEST(Unicode, InvalidSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  const TextCase cases[] = {
      {"valid text unchanged", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a" + r + "z"},
      {"overlong slash", "\xC0\xAF", r + r},
      {"truncated three-byte sequence is one maximal subpart", "\xE2\x82z", r + "z"},
      {"surrogate encoded in UTF-8", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"truncated at end", "ok\xF0\x9F\x98", "ok" + r},
      {"latin-1 byte", "caf\xE9", "caf" + r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_valid_utf8(c.input), c.expected);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
  }
}

TEST(Unicode, WhiteSpaceProperty) {
  for (char32_t c :
       {U' ', U'\t', U'\n', U'\u000B', U'\u000C', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
        U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'_', U'\u200B', U'\uFEFF', U'\u180E'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  // ASCII is answered without the property table: every code as ICU has it (the separators
  // 0x1C to 0x1F are no white space there).
  for (char32_t c = 0; c < 0x100; ++c) {
    EXPECT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0)
        << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace quiva
