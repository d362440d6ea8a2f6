// A small DER codec for the structures of PDF signatures (CMS, X.509, PKCS#8): a strict reader
// of tag-length-value elements and the writers that build them. Only single-byte tags are used
// by these structures; a multi-byte tag, an indefinite or non-minimal length, or an element
// that runs past its data is refused with a description (English, lower case) that callers put
// after their own lead-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quiva::der {

template <typename T>
using Parsed = tl::expected<T, std::string>;

// Tags used here.
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0c;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kTeletexString = 0x14;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kVisibleString = 0x1a;
inline constexpr std::uint8_t kBmpString = 0x1e;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
// Context-specific tags: [n] constructed (EXPLICIT, or IMPLICIT of a constructed type) and [n]
// primitive.
constexpr std::uint8_t context(unsigned n) { return static_cast<std::uint8_t>(0xa0 | n); }
constexpr std::uint8_t context_primitive(unsigned n) { return static_cast<std::uint8_t>(0x80 | n); }

// The largest content the writer encodes (four length bytes, as the CMS layout allows).
inline constexpr std::size_t kMaxLength = 268435455;

// One element: its tag, its whole encoding and its contents (views into the reader's data).
struct Element {
  std::uint8_t tag = 0;
  std::string_view encoding;
  std::string_view contents;
};

// Reads consecutive elements from a byte string.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  bool at_end() const { return pos_ >= data_.size(); }
  // The tag of the next element, if any.
  std::optional<std::uint8_t> peek_tag() const;
  // The next element, whatever its tag.
  Parsed<Element> next();
  // The next element, which must carry `tag`; `what` names it in the description.
  Parsed<Element> expect(std::uint8_t tag, std::string_view what);
  // The next element when it carries `tag`; nothing (and nothing consumed) otherwise.
  std::optional<Element> next_if(std::uint8_t tag);
  // Fails when data is left.
  Parsed<void> expect_end(std::string_view what) const;

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The single element that `data` holds whole (trailing bytes refused).
Parsed<Element> parse_single(std::string_view data, std::string_view what);

// An OBJECT IDENTIFIER's contents in dotted decimal, e.g. "1.2.840.113549.1.7.2".
Parsed<std::string> oid_to_text(std::string_view contents);
// The contents of the OBJECT IDENTIFIER written in dotted decimal (a valid OID is assumed).
std::string oid_contents(std::string_view dotted);

// A UTCTime or GeneralizedTime element as "YYYY-MM-DD HH:MM:SS" (UTC; a UTCTime year below 50
// is 20xx). Only the forms with seconds and "Z" are read, as DER requires.
Parsed<std::string> time_text(const Element& time);

// The contents of a BIT STRING without its unused-bits byte (which must be 0).
Parsed<std::string_view> bit_string_bytes(const Element& bits);

// Writers. Each returns the whole encoding of one element.
std::string tlv(std::uint8_t tag, std::string_view contents);
std::string sequence(const std::vector<std::string>& parts);
// A SET OF in DER order (ascending encodings); nothing when two elements are equal.
std::optional<std::string> set_of(std::vector<std::string> elements, std::uint8_t tag = kSet);
std::string oid(std::string_view dotted);
std::string null();
std::string octet_string(std::string_view bytes);
std::string small_integer(std::uint64_t value);
// An INTEGER from big-endian unsigned magnitude bytes (leading zeros dropped, a zero byte put
// before a set top bit).
std::string unsigned_integer(std::string_view magnitude);
// UTCTime for the years up to 2049, GeneralizedTime after (RFC 5652 signingTime rules); the
// arguments are a UTC calendar time.
std::string signing_time(int year, int month, int day, int hour, int minute, int second);

}  // namespace quiva::der
