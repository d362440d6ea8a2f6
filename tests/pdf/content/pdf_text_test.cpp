// Windows-1252 bytes, literal-string bodies and colour texts.
#include "pdf/content/pdf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quiva {
namespace {

TEST(WinAnsi, MapsWindows1252AndQuestionMarksTheRest) {
  struct Case {
    char32_t cp;
    unsigned char byte;
  };
  const Case cases[] = {
      {U'A', 'A'},    {0x00E9, 0xE9}, {0x00A0, 0xA0}, {0x20AC, 0x80}, {0x2026, 0x85},
      {0x0178, 0x9F}, {0x2122, 0x99}, {0x2019, 0x92}, {0x2192, '?'},  {0x4E2D, '?'},
      {0x1F600, '?'}, {0x0081, '?'},  {0x0080, '?'},  {0x009F, '?'},  {0x0100, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(unicode_to_winansi(c.cp), c.byte);
  }
  EXPECT_TRUE(has_winansi_byte(U'?'));
  EXPECT_FALSE(has_winansi_byte(0x2192));
  // One byte per character, however long its UTF-8 form.
  EXPECT_EQ(encode_winansi_bytes("\xE2\x82\xAC \xC3\xA8 \xE2\x86\x92 \xF0\x9F\x98\x80"),
            "\x80 \xE8 ? ?");
}

TEST(WinAnsi, LiteralBodyEscapesControlsParenthesesAndBackslash) {
  EXPECT_EQ(encode_pdf_text_winansi("a(b)c\\d"), "a\\(b\\)c\\\\d");
  EXPECT_EQ(encode_pdf_text_winansi("t\tn\nr\rf\fb\b"), "t\\tn\\nr\\rf\\fb\\b");
  EXPECT_EQ(encode_pdf_text_winansi(""), "");
  EXPECT_EQ(encode_pdf_text_winansi("\x01\x7F"), "\x01\x7F");
}

TEST(EscapePdfString, DoublesBackslashesAndEscapesParentheses) {
  EXPECT_EQ(escape_pdf_string("a\\b(x)"), "a\\\\b\\(x\\)");
  EXPECT_EQ(escape_pdf_string("plain \xC3\xA8"), "plain \xC3\xA8");
}

TEST(ParseHexColor, ReadsThreePairsAndZeroesOnlyTheBadOne) {
  struct Case {
    const char* text;
    double r, g, b;
  };
  const Case cases[] = {
      {"#ff8000", 1, 128 / 255.0, 0},
      {"ff8000", 1, 128 / 255.0, 0},
      {"##ff8000", 1, 128 / 255.0, 0},
      {"#fff", 0, 0, 0},
      {"", 0, 0, 0},
      {"#gg8000", 0, 128 / 255.0, 0},
      {"#+f0000", 15 / 255.0, 0, 0},
      {"#ff8000cc", 1, 128 / 255.0, 0},
      {"#\xC3\xA8"
       "0000",
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto rgb = parse_hex_color(c.text);
    EXPECT_DOUBLE_EQ(rgb[0], c.r);
    EXPECT_DOUBLE_EQ(rgb[1], c.g);
    EXPECT_DOUBLE_EQ(rgb[2], c.b);
  }
}

}  // namespace
}  // namespace quiva
