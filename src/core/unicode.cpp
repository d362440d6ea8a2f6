#include "core/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <stdexcept>

namespace quiva {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes `text`; an unpaired surrogate becomes U+FFFD, or stops the decoding when `strict`.
bool decode_utf16(std::u16string_view text, bool strict, std::string& out) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (is_high(u) || is_low(u)) {
      if (strict) return false;
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int64_t>(utf8.size());
  int64_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
  std::string out;
  if (!decode_utf16(text, true, out)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
  std::string out;
  decode_utf16(text, false, out);
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(cp), error);
  if (error) {
    out.append(kReplacement);
  } else {
    out.append(buf, static_cast<std::size_t>(len));
  }
}

bool is_white_space(char32_t c) {
  // ASCII, most of any text, without the property lookup: tab to carriage return and space.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    const int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out.append(kReplacement);
    } else {
      out.append(
          bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string to_lower_full(std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::u16string source = utf8_to_utf16(utf8);
  if (source.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    throw std::length_error("to_lower_full: text too long");
  }
  const auto source_length = static_cast<int32_t>(source.size());
  std::u16string lowered(source.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed =
        u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                     reinterpret_cast<const UChar*>(source.data()), source_length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(needed), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    lowered.resize(static_cast<std::size_t>(needed));
    return utf16_to_utf8_lossy(lowered);
  }
  // ICU refuses only on allocation failure or impossible sizes: keep the text unchanged.
  return utf16_to_utf8_lossy(source);
}

std::string_view trim_white_space(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int64_t>(utf8.size());
  int64_t begin = 0;
  while (begin < length) {
    int64_t next = begin;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int64_t end = length;
  while (end > begin) {
    // Step back to the lead byte of the last code point, then decode it forwards: it is white
    // space only when it is well formed and ends exactly at `end`.
    int64_t lead = end - 1;
    while (lead > begin && end - lead < 4 && U8_IS_TRAIL(s[lead])) --lead;
    int64_t next = lead;
    UChar32 c = 0;
    U8_NEXT(s, next, end, c);
    if (c < 0 || next != end || !u_isUWhiteSpace(c)) break;
    end = lead;
  }
  return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace quiva
