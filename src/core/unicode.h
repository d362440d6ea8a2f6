// Unicode helpers over UTF-8 text (ICU underneath).
//
// Every function accepts arbitrary bytes: ill-formed UTF-8 is never an error. The functions that
// build new text replace each maximal ill-formed subsequence by U+FFFD.
#pragma once

#include <optional>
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

// UTF-16 to UTF-8. The strict form refuses a surrogate half without its partner (nullopt);
// the lossy form puts U+FFFD in its place.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text);
std::string utf16_to_utf8_lossy(std::u16string_view text);

// UTF-8 to UTF-16 (for FPDF_WIDESTRING arguments and ICU); each maximal ill-formed subsequence
// becomes U+FFFD. No NUL is appended (the result's c_str() is NUL-terminated).
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace quiva
