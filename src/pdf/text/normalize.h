// Text clean-up shared by the text-block code, and the small UTF-8 and character-class helpers
// of the text features. All functions are pure and never fail; ill-formed UTF-8 bytes pass
// through unchanged and count as one non-white-space character each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"

namespace quiva::text {

// The code point starting at byte `pos` of `s` and its length in bytes; an ill-formed byte
// gives U+FFFD with length 1. `pos` must be below s.size().
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};
Utf8Char decode_utf8_at(std::string_view s, std::size_t pos);

// The code points of `s`, ill-formed bytes as U+FFFD.
std::vector<char32_t> code_points(std::string_view s);

using quiva::append_utf8;

// Unicode White_Space property (core/unicode.h).
using quiva::is_white_space;
// A word character: Alphabetic, or general category Nd, Nl or No, or "_".
bool is_word_char(char32_t c);

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

// Number of characters (code points; an ill-formed byte counts as one).
std::size_t char_count(std::string_view s);

// Strict UTF-16LE decoding of `units` code units: an unpaired surrogate gives the empty string.
// NUL characters at the end of the result are removed.
std::string utf16le_to_utf8_strict(const unsigned short* units, std::size_t count);

// The cleaned text of one piece of page text: "\r\n" -> "\n"; no-break, figure and narrow
// no-break spaces -> " "; curly quotes -> straight ones; en and em dash -> "-"; the fi and fl
// ligatures -> two letters; every run of white space inside a line -> one space (runs at the
// ends of a line too, nothing is trimmed); then " ," " ." " ;" " :" " !" " ?" " )" lose the space.
std::string normalize_extracted_text(std::string_view text);

// The finished text of a block: normalised, every line trimmed at its end, the whole trimmed at
// both ends. Empty inner lines and the leading white space of inner lines stay.
std::string join_segment_texts(std::string_view text);

}  // namespace quiva::text
