#include "pdf/content/pdf_text.h"

#include <unicode/utf8.h>

namespace quiva {

namespace {

// Windows-1252 at 0x80..0x9F; 0 where the code page has no character.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

unsigned char unicode_to_winansi(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  if (cp >= 0x100) {
    for (int i = 0; i < 32; ++i) {
      if (kHighControls[i] == cp) return static_cast<unsigned char>(0x80 + i);
    }
  }
  return '?';
}

bool has_winansi_byte(char32_t cp) { return cp == U'?' || unicode_to_winansi(cp) != '?'; }

std::u32string utf8_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string encode_winansi_bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : utf8_code_points(utf8)) out += static_cast<char>(unicode_to_winansi(cp));
  return out;
}

std::string encode_pdf_text_winansi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : utf8_code_points(utf8)) {
    const unsigned char b = unicode_to_winansi(cp);
    switch (b) {
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += static_cast<char>(b);
        break;
      default:
        out += static_cast<char>(b);
    }
  }
  return out;
}

std::string escape_pdf_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

int parse_hex_pair(std::string_view pair) {
  if (pair.size() != 2) return -1;
  if (pair[0] == '+') return hex_digit(pair[1]);
  const int hi = hex_digit(pair[0]);
  const int lo = hex_digit(pair[1]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

std::array<double, 3> parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return {0, 0, 0};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const int v = parse_hex_pair(text.substr(static_cast<std::size_t>(i) * 2, 2));
    out[static_cast<std::size_t>(i)] = v < 0 ? 0.0 : v / 255.0;
  }
  return out;
}

}  // namespace quiva
