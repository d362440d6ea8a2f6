#include "pdf/signatures/byte_range.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/unicode.h"
#include "crypto/ber.h"

namespace quiva {

namespace {

bool is_pdf_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_delimiter(char c) {
  switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// UTF-8 check: the names used are ASCII; anything else must be well formed.
bool is_utf8(std::string_view name) {
  for (std::size_t p = 0; p < name.size();) {
    const auto c = static_cast<unsigned char>(name[p]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || p + n > name.size()) return false;
    for (std::size_t q = 1; q < n; ++q) {
      if ((static_cast<unsigned char>(name[p + q]) >> 6) != 2) return false;
    }
    p += n;
  }
  return true;
}

tl::unexpected<std::string> refuse(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

// The numbers between the brackets; nothing when the text holds anything else.
std::optional<std::vector<std::int64_t>> read_numbers(std::string_view s) {
  std::vector<std::int64_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (is_pdf_space(s[i])) {
      ++i;
      continue;
    }
    bool negative = false;
    std::size_t j = i;
    if (s[j] == '+' || s[j] == '-') {
      negative = s[j] == '-';
      ++j;
    }
    if (j >= s.size() || !is_digit(s[j])) return std::nullopt;
    // Accumulated as a negative number so that the most negative value fits.
    std::int64_t v = 0;
    for (; j < s.size() && is_digit(s[j]); ++j) {
      const int d = s[j] - '0';
      if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10) return std::nullopt;
      v = v * 10 - d;
    }
    if (!negative) {
      if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
      v = -v;
    }
    out.push_back(v);
    i = j;
  }
  return out;
}

// Whether "obj" at `p` ends an object header "N G obj" (or is the end of "endobj", which also
// stops a backward search: the position is not inside an earlier object).
bool is_object_header(std::string_view bytes, std::size_t p) {
  if (p >= 3 && bytes.substr(p - 3, 3) == "end") return true;
  std::size_t q = p;
  for (int number = 0; number < 2; ++number) {
    const std::size_t spaces = q;
    while (q > 0 && is_pdf_space(bytes[q - 1])) --q;
    if (q == spaces) return false;
    const std::size_t digits = q;
    while (q > 0 && is_digit(bytes[q - 1])) --q;
    if (q == digits) return false;
  }
  return true;
}

// The object around `at`: where its header's "obj" keyword ends (0 when none precedes), where
// its "endobj" starts (the end of the bytes when none follows), and its "N G" when read.
struct ObjectSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::string> number_and_generation;
};

ObjectSpan object_around(std::string_view bytes, std::size_t at) {
  ObjectSpan span;
  for (std::size_t p = bytes.rfind("obj", at); p != std::string_view::npos;
       p = p == 0 ? std::string_view::npos : bytes.rfind("obj", p - 1)) {
    if (!is_object_header(bytes, p)) continue;
    span.start = p + 3;
    if (p < 3 || bytes.substr(p - 3, 3) != "end") {
      // "N G" before the keyword, spaces normalised to one.
      std::size_t q = p;
      std::string parts[2];
      for (int number = 1; number >= 0; --number) {
        while (q > 0 && is_pdf_space(bytes[q - 1])) --q;
        const std::size_t digits = q;
        while (q > 0 && is_digit(bytes[q - 1])) --q;
        parts[number] = std::string(bytes.substr(q, digits - q));
      }
      span.number_and_generation = parts[0] + " " + parts[1];
    }
    break;
  }
  const std::size_t end = bytes.find("endobj", at);
  span.end = end == std::string_view::npos ? bytes.size() : end;
  return span;
}

bool is_regular(char c) { return !is_pdf_space(c) && !is_delimiter(c); }

// The offset right after `key` followed by a delimiter or space, from `from` on, or npos.
std::size_t find_key(std::string_view bytes, std::string_view key, std::size_t from,
                     std::size_t to) {
  for (std::size_t k = bytes.find(key, from); k != std::string_view::npos && k < to;
       k = bytes.find(key, k + 1)) {
    const std::size_t after = k + key.size();
    if (after >= bytes.size() || !is_regular(bytes[after])) return after;
  }
  return std::string_view::npos;
}

// The name written after `at` (after spaces), without "/", or nothing.
std::optional<std::string_view> name_at(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && is_pdf_space(bytes[at])) ++at;
  if (at >= bytes.size() || bytes[at] != '/') return std::nullopt;
  std::size_t end = at + 1;
  while (end < bytes.size() && is_regular(bytes[end])) ++end;
  return bytes.substr(at + 1, end - at - 1);
}

// A literal or hexadecimal string starting at `at` (after spaces), as its bytes.
std::optional<std::string> string_at(std::string_view bytes, std::size_t at, std::size_t to) {
  while (at < to && is_pdf_space(bytes[at])) ++at;
  if (at >= to) return std::nullopt;
  std::string out;
  if (bytes[at] == '<') {
    int high = -1;
    for (std::size_t i = at + 1; i < to; ++i) {
      const char c = bytes[i];
      if (c == '>') {
        if (high >= 0) out += static_cast<char>(high << 4);
        return out;
      }
      int v = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (v < 0) {
        if (is_pdf_space(c)) continue;
        return std::nullopt;
      }
      if (high < 0) {
        high = v;
      } else {
        out += static_cast<char>((high << 4) | v);
        high = -1;
      }
    }
    return std::nullopt;
  }
  if (bytes[at] != '(') return std::nullopt;
  int nest = 1;
  for (std::size_t i = at + 1; i < to; ++i) {
    const char c = bytes[i];
    if (c == '\\' && i + 1 < to) {
      const char e = bytes[++i];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case '\r':
          if (i + 1 < to && bytes[i + 1] == '\n') ++i;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int n = 0; n < 2 && i + 1 < to && bytes[i + 1] >= '0' && bytes[i + 1] <= '7';
                 ++n) {
              v = v * 8 + (bytes[++i] - '0');
            }
            out += static_cast<char>(v & 0xff);
          } else {
            out += e;
          }
      }
    } else if (c == '(') {
      ++nest;
      out += c;
    } else if (c == ')') {
      if (--nest == 0) return out;
      out += c;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

// A PDF text string as UTF-8: UTF-16BE after its byte-order mark, UTF-8 after its mark,
// otherwise one character per byte; control characters become spaces.
std::string text_string_utf8(const std::string& raw) {
  std::string out;
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xfe &&
      static_cast<unsigned char>(raw[1]) == 0xff) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
      units += static_cast<char16_t>((static_cast<unsigned char>(raw[i]) << 8) |
                                     static_cast<unsigned char>(raw[i + 1]));
    }
    out = utf16_to_utf8_lossy(units);
  } else if (raw.size() >= 3 && raw.compare(0, 3, "\xef\xbb\xbf") == 0 && is_utf8(raw.substr(3))) {
    out = raw.substr(3);
  } else {
    for (unsigned char c : raw) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
      }
    }
  }
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

// Whether `at` lies inside a string, a comment or a stream of the object that starts at
// `start`: there "/Type /Sig" is text, not a key.
bool inside_text(std::string_view bytes, std::size_t start, std::size_t at) {
  for (std::size_t i = start; i < at;) {
    const char c = bytes[i];
    if (c == '(') {
      int nest = 0;
      for (; i < bytes.size(); ++i) {
        if (bytes[i] == '\\') {
          ++i;
        } else if (bytes[i] == '(') {
          ++nest;
        } else if (bytes[i] == ')' && --nest == 0) {
          break;
        }
      }
      if (i >= at) return true;
      ++i;
    } else if (c == '%') {
      while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
      if (i >= at) return true;
    } else if (c == '<' && i + 1 < bytes.size() && bytes[i + 1] == '<') {
      i += 2;
    } else if (c == '<') {
      const std::size_t end = bytes.find('>', i);
      if (end == std::string_view::npos || end >= at) return true;
      i = end + 1;
    } else if (c == 's' && bytes.substr(i, 6) == "stream" &&
               (i == 0 || !is_regular(bytes[i - 1]))) {
      const std::size_t end = bytes.find("endstream", i + 6);
      if (end == std::string_view::npos || end >= at) return true;
      i = end + 9;
    } else {
      ++i;
    }
  }
  return false;
}

// The /T of the object span, when it has one.
std::optional<std::string> field_name_in(std::string_view bytes, const ObjectSpan& span) {
  const std::size_t after = find_key(bytes, "/T", span.start, span.end);
  if (after == std::string_view::npos) return std::nullopt;
  auto raw = string_at(bytes, after, span.end);
  if (!raw) return std::nullopt;
  return text_string_utf8(*raw);
}

// The name of the field whose /V is the signature at `span`: the field itself when the
// dictionary is written inside it, else the object that refers to it with "/V N G R".
std::optional<std::string> field_name_of(std::string_view bytes, const ObjectSpan& span) {
  if (find_key(bytes, "/FT", span.start, span.end) != std::string_view::npos) {
    if (auto name = field_name_in(bytes, span)) return name;
  }
  if (!span.number_and_generation) return std::nullopt;
  const std::string& ref = *span.number_and_generation;
  for (std::size_t v = find_key(bytes, "/V", 0, bytes.size()); v != std::string_view::npos;
       v = find_key(bytes, "/V", v, bytes.size())) {
    std::size_t i = v;
    while (i < bytes.size() && is_pdf_space(bytes[i])) ++i;
    // "N G R" with any spaces between.
    std::size_t j = i;
    std::string seen;
    for (int part = 0; part < 2; ++part) {
      const std::size_t digits = j;
      while (j < bytes.size() && is_digit(bytes[j])) ++j;
      if (j == digits) break;
      seen += std::string(bytes.substr(digits, j - digits));
      if (part == 0) seen += ' ';
      while (j < bytes.size() && is_pdf_space(bytes[j])) ++j;
    }
    if (seen != ref || j >= bytes.size() || bytes[j] != 'R') continue;
    if (auto name = field_name_in(bytes, object_around(bytes, v))) return name;
  }
  return std::nullopt;
}

// The DER in the span's /Contents hexadecimal string, cut to its length.
std::optional<std::string> contents_in(std::string_view bytes, const ObjectSpan& span) {
  const std::size_t after = find_key(bytes, "/Contents", span.start, span.end);
  if (after == std::string_view::npos) return std::nullopt;
  auto raw = string_at(bytes, after, span.end);
  if (!raw) return std::nullopt;
  auto length = der_total_length(*raw);
  if (!length || *length > raw->size()) return std::nullopt;
  raw->resize(static_cast<std::size_t>(*length));
  return raw;
}

}  // namespace

std::vector<ByteRangeLocation> find_byte_ranges(std::string_view bytes) {
  static constexpr std::string_view kKey = "/ByteRange";
  std::vector<ByteRangeLocation> out;
  for (std::size_t k = bytes.find(kKey); k != std::string_view::npos;
       k = bytes.find(kKey, k + kKey.size())) {
    std::size_t i = k + kKey.size();
    while (i < bytes.size() && is_pdf_space(bytes[i])) ++i;
    if (i >= bytes.size() || bytes[i] != '[' || i + 1 >= bytes.size()) continue;
    const std::size_t close = bytes.find(']', i + 1);
    if (close == std::string_view::npos) continue;
    auto numbers = read_numbers(bytes.substr(i + 1, close - i - 1));
    if (!numbers || numbers->size() != 4) continue;
    out.push_back({k, {(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]}});
  }
  return out;
}

std::optional<std::string> find_sub_filter_before(std::string_view bytes, std::uint64_t offset) {
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
  const std::size_t start = end > 4096 ? end - 4096 : 0;
  std::string_view region = bytes.substr(start, end - start);
  if (const std::size_t e = region.rfind("endobj"); e != std::string_view::npos) {
    region = region.substr(e + 6);
  }
  static constexpr std::string_view kKey = "/SubFilter";
  const std::size_t k = region.rfind(kKey);
  if (k == std::string_view::npos) return std::nullopt;
  std::size_t i = k + kKey.size();
  if (i >= region.size()) return std::nullopt;
  while (i < region.size() && is_pdf_space(region[i])) ++i;
  if (i + 1 >= region.size() || region[i] != '/') return std::nullopt;
  std::size_t j = i + 1;
  while (j < region.size() && !is_pdf_space(region[j]) && !is_delimiter(region[j])) ++j;
  std::string name(region.substr(i + 1, j - i - 1));
  if (name.empty() || !is_utf8(name)) return std::nullopt;
  return name;
}

std::optional<std::string> find_sub_filter_in_dictionary(std::string_view bytes,
                                                         std::uint64_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  const auto key = static_cast<std::size_t>(offset);
  // The object that holds the array: its dictionaries are walked from the object's start.
  // "N G obj" (an "endobj" also ends the search: the keyword is not inside an earlier object).
  const auto object_header = [&](std::size_t p) {
    if (p >= 3 && bytes.substr(p - 3, 3) == "end") return true;
    std::size_t q = p;
    for (int number = 0; number < 2; ++number) {
      const std::size_t spaces = q;
      while (q > 0 && is_pdf_space(bytes[q - 1])) --q;
      if (q == spaces) return false;
      const std::size_t digits = q;
      while (q > 0 && is_digit(bytes[q - 1])) --q;
      if (q == digits) return false;
    }
    return true;
  };
  std::size_t start = 0;
  for (std::size_t p = bytes.rfind("obj", key); p != std::string_view::npos;
       p = p == 0 ? std::string_view::npos : bytes.rfind("obj", p - 1)) {
    if (object_header(p)) {
      start = p + 3;
      break;
    }
  }
  static constexpr std::string_view kKey = "/SubFilter";
  std::vector<int> open;  // the dictionaries around the scan position
  int next_id = 0;
  std::optional<int> target;  // the dictionary that holds /ByteRange
  std::vector<std::pair<int, std::string>> seen;
  for (std::size_t i = start; i < bytes.size();) {
    if (!target && i >= key) {
      target = open.empty() ? -1 : open.back();
      for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->first == *target) return it->second;
      }
    }
    const char c = bytes[i];
    if (c == '(') {
      int nest = 0;
      for (; i < bytes.size(); ++i) {
        if (bytes[i] == '\\') {
          ++i;
        } else if (bytes[i] == '(') {
          ++nest;
        } else if (bytes[i] == ')' && --nest == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '%') {
      while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
    } else if (c == '<' && i + 1 < bytes.size() && bytes[i + 1] == '<') {
      open.push_back(next_id++);
      i += 2;
    } else if (c == '<') {
      const std::size_t end = bytes.find('>', i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
    } else if (c == '>' && i + 1 < bytes.size() && bytes[i + 1] == '>') {
      if (!open.empty()) {
        if (target && open.back() == *target) return std::nullopt;
        open.pop_back();
      }
      i += 2;
    } else if (c == '/' && bytes.substr(i, kKey.size()) == kKey) {
      std::size_t j = i + kKey.size();
      const bool whole = j < bytes.size() && (is_pdf_space(bytes[j]) || bytes[j] == '/');
      while (j < bytes.size() && is_pdf_space(bytes[j])) ++j;
      if (whole && j + 1 < bytes.size() && bytes[j] == '/') {
        std::size_t k = j + 1;
        while (k < bytes.size() && !is_pdf_space(bytes[k]) && !is_delimiter(bytes[k])) ++k;
        std::string name(bytes.substr(j + 1, k - j - 1));
        const int here = open.empty() ? -1 : open.back();
        if (!name.empty() && is_utf8(name)) {
          if (target && here == *target) return name;
          if (!target) seen.emplace_back(here, std::move(name));
        }
        i = k;
      } else {
        i = j;
      }
    } else if (bytes.substr(i, 6) == "endobj") {
      return std::nullopt;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

tl::expected<ByteRangeCoverage, std::string> check_byte_range_coverage(const ByteRange& r,
                                                                       std::uint64_t file_size) {
  const auto [a, b, c, d] = r;
  if (a < 0 || b < 0 || c < 0 || d < 0) return refuse("Array /ByteRange con valori negativi");
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (a > kMax - b || c > kMax - d) return refuse("Array /ByteRange in overflow");
  if (c < a + b) return refuse("Le due parti del /ByteRange si sovrappongono");
  const auto end = static_cast<std::uint64_t>(c + d);
  if (end > file_size) {
    return refuse("Il /ByteRange dichiara " + std::to_string(end) +
                  " byte ma il file ne contiene " + std::to_string(file_size));
  }
  ByteRangeCoverage cov;
  cov.covers_whole_document = a == 0 && end == file_size;
  cov.covered_bytes = static_cast<std::uint64_t>(b) + static_cast<std::uint64_t>(d);
  cov.file_size = file_size;
  cov.unsigned_leading_bytes = static_cast<std::uint64_t>(a);
  cov.unsigned_trailing_bytes = file_size - end;
  cov.gap_start = static_cast<std::uint64_t>(a + b);
  cov.gap_end = static_cast<std::uint64_t>(c);
  return cov;
}

std::optional<std::uint64_t> der_total_length(std::string_view data) {
  if (data.size() < 2) return std::nullopt;
  const auto second = static_cast<std::uint8_t>(data[1]);
  if (second < 0x80) return second + 2u;
  // Indefinite length (BER, as NSS writes SignedData): measured up to its end-of-contents.
  if (second == 0x80) return ber::element_length(data);
  const std::size_t n = second & 0x7f;
  if (n < 1 || n > 4 || data.size() < n + 2) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(data[2 + i]);
  return v + n + 2;
}

tl::expected<std::string, std::string> extract_signature_contents(std::string_view bytes,
                                                                  const ByteRange& range) {
  auto cov = check_byte_range_coverage(range, bytes.size());
  if (!cov) return refuse(cov.error());
  if (!(cov->gap_start + 1 < cov->gap_end) || cov->gap_end > bytes.size()) {
    return refuse("Il /ByteRange non lascia spazio per il blob /Contents");
  }
  const std::string_view gap = bytes.substr(cov->gap_start, cov->gap_end - cov->gap_start);
  if (gap.front() != '<' || gap.back() != '>') {
    return refuse(
        "La finestra esclusa dal /ByteRange non contiene una stringa esadecimale /Contents");
  }
  std::string blob;
  int high = -1;
  for (char ch : gap.substr(1, gap.size() - 2)) {
    if (is_pdf_space(ch)) continue;
    int v;
    if (ch >= '0' && ch <= '9') {
      v = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      v = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      v = ch - 'A' + 10;
    } else {
      return refuse("Il blob /Contents contiene caratteri non esadecimali");
    }
    if (high < 0) {
      high = v;
    } else {
      blob.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) blob.push_back(static_cast<char>(high << 4));
  if (blob.empty() || static_cast<std::uint8_t>(blob[0]) != 0x30) {
    return refuse("Il blob /Contents non è una struttura DER PKCS#7");
  }
  const auto total = der_total_length(blob);
  if (!total) return refuse("Lunghezza DER del blob PKCS#7 illeggibile");
  if (*total > blob.size()) return refuse("Il blob PKCS#7 è troncato");
  blob.resize(static_cast<std::size_t>(*total));
  return blob;
}

tl::expected<std::string, std::string> collect_signed_bytes(std::string_view bytes,
                                                            const ByteRange& range) {
  auto cov = check_byte_range_coverage(range, bytes.size());
  if (!cov) return refuse(cov.error());
  std::string out;
  out.reserve(static_cast<std::size_t>(cov->covered_bytes));
  out.append(bytes.substr(static_cast<std::size_t>(range[0]), static_cast<std::size_t>(range[1])));
  out.append(bytes.substr(static_cast<std::size_t>(range[2]), static_cast<std::size_t>(range[3])));
  return out;
}

}  // namespace quiva

namespace quiva {

std::vector<UnrangedSignature> find_unranged_signatures(std::string_view bytes) {
  static constexpr std::string_view kSignatureFormats[] = {"adbe.pkcs7.detached", "adbe.pkcs7.sha1",
                                                           "adbe.x509.rsa_sha1",
                                                           "ETSI.CAdES.detached", "ETSI.RFC3161"};
  // The keys that mark a signature dictionary, in file order.
  std::vector<std::size_t> marks;
  for (std::size_t t = find_key(bytes, "/Type", 0, bytes.size()); t != std::string_view::npos;
       t = find_key(bytes, "/Type", t, bytes.size())) {
    auto name = name_at(bytes, t);
    if (name && (*name == "Sig" || *name == "DocTimeStamp")) marks.push_back(t);
  }
  for (std::size_t f = find_key(bytes, "/SubFilter", 0, bytes.size()); f != std::string_view::npos;
       f = find_key(bytes, "/SubFilter", f, bytes.size())) {
    auto name = name_at(bytes, f);
    if (name && std::find(std::begin(kSignatureFormats), std::end(kSignatureFormats), *name) !=
                    std::end(kSignatureFormats)) {
      marks.push_back(f);
    }
  }
  std::sort(marks.begin(), marks.end());
  const auto ranged = find_byte_ranges(bytes);
  std::vector<UnrangedSignature> out;
  std::set<std::size_t> objects_seen;
  for (std::size_t mark : marks) {
    const ObjectSpan span = object_around(bytes, mark);
    if (inside_text(bytes, span.start, mark)) continue;
    if (!objects_seen.insert(span.start).second) continue;
    const bool has_range = std::any_of(ranged.begin(), ranged.end(), [&](const auto& r) {
      return r.offset >= span.start && r.offset < span.end;
    });
    if (has_range) continue;
    UnrangedSignature found;
    found.offset = mark;
    found.field_name = field_name_of(bytes, span);
    found.contents = contents_in(bytes, span);
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace quiva
