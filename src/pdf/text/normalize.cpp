#include "pdf/text/normalize.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace quiva::text {

Utf8Char decode_utf8_at(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (pos + need >= s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, need + 1};
}

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_utf8_at(s, i);
    out.push_back(c.cp);
    i += c.len;
  }
  return out;
}

bool is_word_char(char32_t c) {
  if (c == U'_') return true;
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Char c = decode_utf8_at(s, i);
    if (c.len == 1 && c.cp == 0xFFFD) break;
    if (!is_white_space(c.cp)) break;
    i += c.len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const Utf8Char c = decode_utf8_at(s, start);
    if (start + c.len != end || (c.len == 1 && c.cp == 0xFFFD)) break;
    if (!is_white_space(c.cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decode_utf8_at(s, i).len) ++n;
  return n;
}

std::string utf16le_to_utf8_strict(const unsigned short* units, std::size_t count) {
  static_assert(sizeof(unsigned short) == sizeof(char16_t));
  std::u16string text(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(units[i]);
  std::string out = quiva::utf16_to_utf8_strict(text).value_or(std::string());
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

namespace {

// Steps 1 to 7: one pass of character replacements.
std::string replace_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back('\n');
      i += 2;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, i);
    switch (c.cp) {
      case 0x00A0:
      case 0x2007:
      case 0x202F:
        out.push_back(' ');
        break;
      case 0x2018:
      case 0x2019:
        out.push_back('\'');
        break;
      case 0x201C:
      case 0x201D:
        out.push_back('"');
        break;
      case 0x2013:
      case 0x2014:
        out.push_back('-');
        break;
      case 0xFB01:
        out.append("fi");
        break;
      case 0xFB02:
        out.append("fl");
        break;
      default:
        out.append(text.substr(i, c.len));
        break;
    }
    i += c.len;
  }
  return out;
}

// The marks a space is dropped before (step 10).
bool is_closing_mark(char32_t c) {
  switch (c) {
    case U',':
    case U'.':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U')':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string normalize_extracted_text(std::string_view text) {
  // Steps 1 to 7 change only "\r\n" and characters outside ASCII: a text without them stays.
  std::string replaced_text;
  std::string_view replaced = text;
  if (std::any_of(text.begin(), text.end(),
                  [](char ch) { return ch == '\r' || static_cast<unsigned char>(ch) >= 0x80; })) {
    replaced_text = replace_characters(text);
    replaced = replaced_text;
  }
  // Steps 8 and 9: collapse white-space runs within each line ("\n" separates lines and is
  // kept), with step 10 on the fly: a single space before one of the seven marks is dropped.
  // Every space left is a collapsed run, so dropping the one of " ," can never form a new
  // " ." pattern: one pass over all seven marks equals seven passes in order.
  std::string out;
  out.reserve(replaced.size());
  bool in_run = false;
  for (std::size_t i = 0; i < replaced.size();) {
    if (replaced[i] == '\n') {
      if (in_run) out.push_back(' ');
      in_run = false;
      out.push_back('\n');
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_at(replaced, i);
    if (is_white_space(c.cp)) {
      in_run = true;
    } else {
      if (in_run && !is_closing_mark(c.cp)) out.push_back(' ');
      in_run = false;
      out.append(replaced.substr(i, c.len));
    }
    i += c.len;
  }
  if (in_run) out.push_back(' ');
  return out;
}

std::string join_segment_texts(std::string_view text) {
  const std::string n = normalize_extracted_text(text);
  std::string joined;
  joined.reserve(n.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = n.find('\n', start);
    const std::string_view line =
        std::string_view(n).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    joined.append(trim_end(line));
    if (nl == std::string::npos) break;
    joined.push_back('\n');
    start = nl + 1;
  }
  return std::string(trim(joined));
}

}  // namespace quiva::text
