// Text on its way into PDF content and strings: the Windows-1252 byte of a character (the
// encoding of WinAnsiEncoding fonts), literal-string bodies, and colour texts of the front end.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quiva {

// The Windows-1252 byte of a code point: U+0000..U+007F and U+00A0..U+00FF map to themselves,
// the 27 characters that Windows-1252 puts at 0x80..0x9F map there, everything else (the C1
// controls U+0080..U+009F included) gives '?'.
unsigned char unicode_to_winansi(char32_t cp);

// Whether the character has a Windows-1252 byte ('?' itself has one).
bool has_winansi_byte(char32_t cp);

// One byte per character (unicode_to_winansi); ill-formed UTF-8 counts as U+FFFD, hence '?'.
std::string encode_winansi_bytes(std::string_view utf8);

// The body of a literal string (without its parentheses) for `utf8` in Windows-1252: backspace,
// tab, line feed, form feed and carriage return as \b \t \n \f \r; both parentheses and the
// backslash behind a backslash; every other byte as it is.
std::string encode_pdf_text_winansi(std::string_view utf8);

// Every backslash doubled, then "(" and ")" behind a backslash; nothing else changes (the
// bytes stay UTF-8).
std::string escape_pdf_string(std::string_view text);

// A colour text as three components between 0 and 1: leading '#' removed; fewer than six bytes
// left give black; otherwise the pairs at bytes 0-1, 2-3, 4-5 are read as hexadecimal bytes (two
// digits, or '+' and one digit), a pair that is not one gives 0 for its channel.
std::array<double, 3> parse_hex_color(std::string_view text);

// Reads one pair as parse_hex_color does: two hexadecimal digits, or '+' and one digit, in
// either case; -1 for anything else. Shared by the colour readers of the feature areas.
int parse_hex_pair(std::string_view pair);

// The code points of UTF-8 text, each maximal ill-formed subsequence as U+FFFD.
std::u32string utf8_code_points(std::string_view utf8);

}  // namespace quiva
