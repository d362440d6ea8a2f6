// Unicode helpers over UTF-8 text (ICU underneath).
//
// Every function accepts arbitrary bytes: ill-formed UTF-8 is never an error. The functions that
// build new text replace each maximal ill-formed subsequence by U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quiva {

// Full Unicode lower-casing (root locale), one-to-many mappings and the final-sigma rule
// included: "ΟΔΟΣ" -> "οδος", "İ" -> "i̇". Ill-formed input is first made valid (U+FFFD).
std::string to_lower_full(std::string_view utf8);

// The text without the Unicode White_Space characters at both ends. The result is a view into
// the argument. Ill-formed bytes count as non-white-space and stop the trim.
std::string_view trim_white_space(std::string_view utf8);

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// Appends the UTF-8 form of `cp`; a surrogate or a value past U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as well-formed UTF-8: valid input is returned unchanged, each maximal ill-formed
// subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quiva
