#include "crypto/ber.h"

namespace quiva::ber {

namespace {

tl::unexpected<std::string> fault(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

// Nesting deeper than this is refused: CMS structures stay far below it.
constexpr int kMaxDepth = 64;

struct Header {
  std::uint8_t tag = 0;
  std::size_t header = 0;
  bool indefinite = false;
  std::size_t length = 0;  // definite form only
};

der::Parsed<Header> read_header(std::string_view data, std::size_t pos) {
  const std::size_t left = data.size() - pos;
  if (left < 2) return fault(left == 0 ? "unexpected end of data" : "truncated element header");
  Header h;
  h.tag = static_cast<std::uint8_t>(data[pos]);
  if ((h.tag & 0x1f) == 0x1f) return fault("multi-byte tags are not supported");
  const auto first = static_cast<std::uint8_t>(data[pos + 1]);
  h.header = 2;
  if (first < 0x80) {
    h.length = first;
  } else if (first == 0x80) {
    if ((h.tag & 0x20) == 0) return fault("indefinite length on a primitive element");
    h.indefinite = true;
  } else {
    const std::size_t n = first & 0x7f;
    if (n > 4) return fault("length too large");
    if (left < 2 + n) return fault("truncated length");
    for (std::size_t i = 0; i < n; ++i) {
      h.length = (h.length << 8) | static_cast<std::uint8_t>(data[pos + 2 + i]);
    }
    h.header += n;
  }
  if (!h.indefinite && h.length > left - h.header) {
    return fault("element runs past the end of its data");
  }
  return h;
}

std::string length_bytes(std::size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n > 0; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xff));
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

// Reads the element at `pos`, appends its definite encoding to `out` (when given) and returns
// the number of input bytes it took.
der::Parsed<std::size_t> convert(std::string_view data, std::size_t pos, std::string* out,
                                 int depth) {
  if (depth > kMaxDepth) return fault("nesting too deep");
  auto h = read_header(data, pos);
  if (!h) return fault(h.error());
  const bool constructed = (h->tag & 0x20) != 0;
  if (!constructed) {
    if (out) {
      out->push_back(static_cast<char>(h->tag));
      *out += length_bytes(h->length);
      out->append(data.substr(pos + h->header, h->length));
    }
    return h->header + h->length;
  }
  std::string body;
  std::string* sink = out ? &body : nullptr;
  std::size_t at = pos + h->header;
  if (h->indefinite) {
    for (;;) {
      if (data.size() - at >= 2 && data[at] == 0 && data[at + 1] == 0) {
        at += 2;
        break;
      }
      if (at >= data.size()) return fault("missing end-of-contents");
      auto used = convert(data, at, sink, depth + 1);
      if (!used) return fault(used.error());
      at += *used;
    }
  } else {
    const std::size_t end = at + h->length;
    const std::string_view inner = data.substr(0, end);
    while (at < end) {
      auto used = convert(inner, at, sink, depth + 1);
      if (!used) return fault(used.error());
      at += *used;
    }
  }
  if (out) {
    out->push_back(static_cast<char>(h->tag));
    *out += length_bytes(body.size());
    *out += body;
  }
  return at - pos;
}

}  // namespace

std::optional<std::uint64_t> element_length(std::string_view data) {
  auto used = convert(data, 0, nullptr, 0);
  if (!used) return std::nullopt;
  return *used;
}

der::Parsed<std::string> to_der(std::string_view data, std::string_view what) {
  std::string out;
  auto used = convert(data, 0, &out, 0);
  if (!used) return fault(std::string(what) + ": " + used.error());
  if (*used != data.size()) return fault(std::string(what) + ": trailing data");
  return out;
}

}  // namespace quiva::ber
