#include "crypto/der.h"

#include <algorithm>
#include <cstdio>

namespace quiva::der {

namespace {

tl::unexpected<std::string> fault(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

std::string length_bytes(std::size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  while (n > 0) {
    bytes.insert(bytes.begin(), static_cast<char>(n & 0xff));
    n >>= 8;
  }
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

std::optional<std::uint8_t> Reader::peek_tag() const {
  if (at_end()) return std::nullopt;
  return static_cast<std::uint8_t>(data_[pos_]);
}

Parsed<Element> Reader::next() {
  const std::size_t start = pos_;
  const std::size_t left = data_.size() - pos_;
  if (left < 2) return fault(left == 0 ? "unexpected end of data" : "truncated element header");
  const auto tag = static_cast<std::uint8_t>(data_[pos_]);
  if ((tag & 0x1f) == 0x1f) return fault("multi-byte tags are not supported");
  const auto first = static_cast<std::uint8_t>(data_[pos_ + 1]);
  std::size_t header = 2;
  std::size_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    const std::size_t n = first & 0x7f;
    if (n == 0) return fault("indefinite length is not DER");
    if (n > 4) return fault("length too large");
    if (left < 2 + n) return fault("truncated length");
    for (std::size_t i = 0; i < n; ++i) {
      length = (length << 8) | static_cast<std::uint8_t>(data_[pos_ + 2 + i]);
    }
    if (static_cast<std::uint8_t>(data_[pos_ + 2]) == 0 || length < 0x80) {
      return fault("non-minimal length encoding");
    }
    header += n;
  }
  if (length > left - header) return fault("element runs past the end of its data");
  pos_ += header + length;
  return Element{tag, data_.substr(start, header + length), data_.substr(start + header, length)};
}

Parsed<Element> Reader::expect(std::uint8_t tag, std::string_view what) {
  const auto t = peek_tag();
  if (!t) return fault(std::string(what) + ": unexpected end of data");
  if (*t != tag) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": unexpected tag 0x%02x (expected 0x%02x)", *t, tag);
    return fault(std::string(what) + buf);
  }
  auto e = next();
  if (!e) return fault(std::string(what) + ": " + e.error());
  return e;
}

std::optional<Element> Reader::next_if(std::uint8_t tag) {
  if (peek_tag() != tag) return std::nullopt;
  const std::size_t saved = pos_;
  auto e = next();
  if (!e) {
    pos_ = saved;
    return std::nullopt;
  }
  return *e;
}

Parsed<void> Reader::expect_end(std::string_view what) const {
  if (!at_end()) return fault(std::string(what) + ": trailing data");
  return {};
}

Parsed<Element> parse_single(std::string_view data, std::string_view what) {
  Reader r(data);
  auto e = r.next();
  if (!e) return fault(std::string(what) + ": " + e.error());
  if (auto end = r.expect_end(what); !end) return fault(end.error());
  return e;
}

Parsed<std::string> oid_to_text(std::string_view contents) {
  if (contents.empty()) return fault("empty object identifier");
  std::string out;
  std::uint64_t value = 0;
  bool first = true;
  bool in_arc = false;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(contents[i]);
    if (!in_arc && b == 0x80) return fault("non-minimal object identifier arc");
    if (value > (UINT64_MAX >> 7)) return fault("object identifier arc too large");
    value = (value << 7) | (b & 0x7f);
    in_arc = (b & 0x80) != 0;
    if (in_arc) continue;
    if (first) {
      const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
      out = std::to_string(top) + "." + std::to_string(value - top * 40);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  if (in_arc) return fault("truncated object identifier");
  return out;
}

std::string oid_contents(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  std::uint64_t v = 0;
  for (char c : dotted) {
    if (c == '.') {
      arcs.push_back(v);
      v = 0;
    } else {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  arcs.push_back(v);
  std::string out;
  auto put = [&](std::uint64_t arc) {
    std::string chunk(1, static_cast<char>(arc & 0x7f));
    for (arc >>= 7; arc > 0; arc >>= 7) {
      chunk.insert(chunk.begin(), static_cast<char>(0x80 | (arc & 0x7f)));
    }
    out += chunk;
  };
  put(arcs.size() > 1 ? arcs[0] * 40 + arcs[1] : arcs[0] * 40);
  for (std::size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  return out;
}

Parsed<std::string> time_text(const Element& time) {
  std::string_view s = time.contents;
  int year = 0;
  if (time.tag == kUtcTime) {
    if (s.size() != 13 || s.back() != 'Z' || !all_digits(s.substr(0, 12))) {
      return fault("malformed UTCTime");
    }
    const int yy = number(s.substr(0, 2));
    year = yy < 50 ? 2000 + yy : 1900 + yy;
    s = s.substr(2);
  } else if (time.tag == kGeneralizedTime) {
    if (s.size() != 15 || s.back() != 'Z' || !all_digits(s.substr(0, 14))) {
      return fault("malformed GeneralizedTime");
    }
    year = number(s.substr(0, 4));
    s = s.substr(4);
  } else {
    return fault("not a time value");
  }
  const int month = number(s.substr(0, 2));
  const int day = number(s.substr(2, 2));
  const int hour = number(s.substr(4, 2));
  const int minute = number(s.substr(6, 2));
  const int second = number(s.substr(8, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return fault("time value out of range");
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return std::string(buf);
}

Parsed<std::string_view> bit_string_bytes(const Element& bits) {
  if (bits.tag != kBitString || bits.contents.empty()) return fault("malformed BIT STRING");
  if (bits.contents[0] != 0) return fault("BIT STRING with unused bits");
  return bits.contents.substr(1);
}

std::string tlv(std::uint8_t tag, std::string_view contents) {
  std::string out(1, static_cast<char>(tag));
  out += length_bytes(contents.size());
  out += contents;
  return out;
}

std::string sequence(const std::vector<std::string>& parts) {
  std::string body;
  for (const auto& p : parts) body += p;
  return tlv(kSequence, body);
}

std::optional<std::string> set_of(std::vector<std::string> elements, std::uint8_t tag) {
  std::sort(elements.begin(), elements.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  if (std::adjacent_find(elements.begin(), elements.end()) != elements.end()) return std::nullopt;
  std::string body;
  for (const auto& e : elements) body += e;
  return tlv(tag, body);
}

std::string oid(std::string_view dotted) { return tlv(kOid, oid_contents(dotted)); }

std::string null() { return std::string("\x05\x00", 2); }

std::string octet_string(std::string_view bytes) { return tlv(kOctetString, bytes); }

std::string small_integer(std::uint64_t value) {
  std::string mag;
  for (; value > 0; value >>= 8) mag.insert(mag.begin(), static_cast<char>(value & 0xff));
  return unsigned_integer(mag);
}

std::string unsigned_integer(std::string_view magnitude) {
  while (!magnitude.empty() && magnitude[0] == 0) magnitude.remove_prefix(1);
  std::string body(magnitude);
  if (body.empty() || (static_cast<std::uint8_t>(body[0]) & 0x80) != 0) body.insert(0, 1, '\0');
  return tlv(kInteger, body);
}

std::string signing_time(int year, int month, int day, int hour, int minute, int second) {
  char buf[32];
  if (year <= 2049) {
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", year % 100, month, day, hour,
                  minute, second);
    return tlv(kUtcTime, buf);
  }
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", year, month, day, hour, minute,
                second);
  return tlv(kGeneralizedTime, buf);
}

}  // namespace quiva::der
