// Helpers of the verification tests: environment changes undone at the end of a scope, the
// roots of the test authority, and edits of a signed file's bytes.
#pragma once

#include <optional>
#include <string>

#include "crypto/trust.h"
#include "pdf/signatures/byte_range.h"
#include "pdf/signatures/signed_pdfs.h"
#include "pdf/signatures/verify.h"
#include "support/test_support.h"

namespace quiva::testing_support {

// The test authority's root, read through SSL_CERT_FILE as the command reads it.
inline std::vector<std::string> test_roots() {
  EnvOverride file("SSL_CERT_FILE", SignedPdfs::get().path("ca.pem"));
  EnvOverride dir("SSL_CERT_DIR", std::nullopt);
  return load_trust_roots();
}

inline std::vector<SignatureVerification> verify_bytes(const std::string& bytes) {
  return verify_signatures_in(bytes, test_roots(), std::chrono::system_clock::now());
}

// The first /ByteRange of a file.
inline ByteRange first_range(const std::string& bytes) {
  auto found = find_byte_ranges(bytes);
  if (found.empty()) throw std::runtime_error("no /ByteRange");
  return found.front().byte_range;
}

// The array at the first /ByteRange rewritten with other values, in the same width.
inline std::string with_range(std::string bytes, const ByteRange& r) {
  const auto at = static_cast<std::size_t>(find_byte_ranges(bytes).front().offset);
  const std::size_t open = bytes.find('[', at);
  const std::size_t close = bytes.find(']', open);
  std::string text = std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                     std::to_string(r[2]) + " " + std::to_string(r[3]);
  if (text.size() > close - open - 1) throw std::runtime_error("range does not fit");
  text.resize(close - open - 1, ' ');
  bytes.replace(open + 1, text.size(), text);
  return bytes;
}

// The CMS of the first signature, and the file with another CMS in its place (zero-padded).
inline std::string first_blob(const std::string& bytes) {
  auto blob = extract_signature_contents(bytes, first_range(bytes));
  if (!blob) throw std::runtime_error(blob.error());
  return *blob;
}
inline std::string with_blob(std::string bytes, const std::string& der) {
  const ByteRange r = first_range(bytes);
  const auto start = static_cast<std::size_t>(r[0] + r[1]) + 1;
  const auto end = static_cast<std::size_t>(r[2]) - 1;
  if (der.size() * 2 > end - start) throw std::runtime_error("CMS does not fit");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : der) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  hex.resize(end - start, '0');
  bytes.replace(start, hex.size(), hex);
  return bytes;
}

// Every occurrence of `from` replaced by `to` (same length).
inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// One byte of the binary comment after the header flipped: a change inside the signed range
// that leaves the file readable.
inline std::string flip_signed_byte(std::string bytes) {
  const std::size_t line = bytes.find('\n');
  for (std::size_t i = line + 1; i < line + 8 && i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
      bytes[i] = static_cast<char>(bytes[i] ^ 0x01);
      return bytes;
    }
  }
  throw std::runtime_error("no binary comment to change");
}

}  // namespace quiva::testing_support
