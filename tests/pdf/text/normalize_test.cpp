#include "pdf/text/normalize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quiva::text {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(NormalizeExtractedText, CleansWithoutTrimming) {
  const Case cases[] = {
      {"crlf becomes lf", "a\r\nb", "a\nb"},
      {"lone cr is white space", "a\rb", "a b"},
      {"runs collapse, ends keep one space", "  a \t b  ", " a b "},
      {"space before comma", "x ,y", "x,y"},
      {"space before full stop", "end .", "end."},
      {"space before closing parenthesis", "(a )", "(a)"},
      {"run collapses first, then goes", "a  ,b", "a,b"},
      {"all seven marks", "a ; b : c ! d ? e", "a; b: c! d? e"},
      {"opening parenthesis keeps its spaces", "a ( b", "a ( b"},
      {"curly quotes and dashes",
       "\xE2\x80\x9CWait\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\x98ok\xE2\x80\x99 \xE2\x80\x94",
       "\"Wait\" - 'ok' -"},
      {"fi and fl ligatures", "\xEF\xAC\x81le \xEF\xAC\x82ow", "file flow"},
      {"other ligatures pass", "\xEF\xAC\x80", "\xEF\xAC\x80"},
      {"no-break, figure and narrow spaces",
       "a\xC2\xA0"
       "b\xE2\x80\x87"
       "c\xE2\x80\xAF"
       "d",
       "a b c d"},
      {"no-break space joins a run", "a \xC2\xA0 b", "a b"},
      {"ideographic space is white space",
       "a\xE3\x80\x80\xE3\x80\x80"
       "b",
       "a b"},
      {"other dashes pass", "\xE2\x88\x92\xE2\x80\x92", "\xE2\x88\x92\xE2\x80\x92"},
      {"empty", "", ""},
      {"lone newline", "\n", "\n"},
      {"runs do not cross lines", "a \n b", "a \n b"},
      {"every space before a mark goes", "a , , b", "a,, b"},
      {"a mark after a line break loses its space", "a \n ,", "a \n,"},
      {"a mark after a no-break space", "a\xC2\xA0.", "a."},
      {"ill-formed bytes pass", "a\xFF  b", "a\xFF b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_extracted_text(c.input), c.expected);
  }
}

TEST(JoinSegmentTexts, TrimsLinesAtTheEndAndTheWholeAtBothEnds) {
  const Case cases[] = {
      {"inner empty line and indent survive", "  Hello \n\n  world ", "Hello\n\n world"},
      {"white space only", " \t\n ", ""},
      {"normalises first", "x ,y \r\n z", "x,y\n z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_segment_texts(c.input), c.expected);
  }
}

TEST(TextHelpers, TrimCountAndDecodeFollowUnicode) {
  EXPECT_EQ(trim("\xE2\x80\xA8 a b\xC2\x85"), "a b");  // U+2028 and NEL
  EXPECT_EQ(trim_start(" \xE2\x80\x8B"
                       "a"),
            "\xE2\x80\x8B"
            "a");  // ZWSP is not White_Space
  EXPECT_EQ(char_count("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(char_count("\xF0\x9F\x98\x80"), 1u);
  EXPECT_TRUE(is_word_char(U'_'));
  EXPECT_TRUE(is_word_char(U'\u00B2'));  // superscript two, No
  EXPECT_TRUE(is_word_char(U'\u2162'));  // Roman numeral three, Nl
  EXPECT_TRUE(is_word_char(U'\u0939'));  // Devanagari letter
  EXPECT_FALSE(is_word_char(U'.'));
  EXPECT_FALSE(is_word_char(U'-'));
}

TEST(Utf16Decoding, IsStrictAndDropsTrailingNuls) {
  struct U16Case {
    const char* name;
    std::vector<unsigned short> units;
    std::string expected;
  };
  const U16Case cases[] = {
      {"ascii with trailing nuls", {'a', 'b', 0, 0}, "ab"},
      {"inner nul stays", {'a', 0, 'b'}, std::string("a\0b", 3)},
      {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"lone high surrogate", {'a', 0xD83D, 'b'}, ""},
      {"lone low surrogate", {0xDE00}, ""},
      {"high surrogate at the end", {'a', 0xD83D}, ""},
      {"two-byte letters", {0x00E9, 0x03A3}, "\xC3\xA9\xCE\xA3"},
  };
  for (const U16Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16le_to_utf8_strict(c.units.data(), c.units.size()), c.expected);
  }
}

}  // namespace
}  // namespace quiva::text
