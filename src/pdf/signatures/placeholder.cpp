#include "pdf/signatures/placeholder.h"

#include "crypto/cms_signer.h"

namespace quiva {

namespace {

bool is_pdf_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::size_t reserve_for_trial_length(std::size_t trial_length) {
  const std::size_t x = trial_length + trial_length / 2;
  return (x + 511) / 512 * 512;
}

CmsResult<std::size_t> estimate_cms_reserve(const SigningIdentity& identity) {
  auto trial = build_trial_cms(identity);
  if (!trial) return cms_fail(trial.error());
  return reserve_for_trial_length(*trial);
}

tl::expected<void, std::string> patch_byte_range(std::string& bytes, std::uint64_t start,
                                                 const ByteRange& values) {
  if (start > bytes.size()) return tl::unexpected<std::string>("Offset /ByteRange fuori dal file");
  const std::size_t key = bytes.find("/ByteRange", static_cast<std::size_t>(start));
  if (key == std::string::npos) {
    return tl::unexpected<std::string>("Placeholder /ByteRange non trovato nel PDF");
  }
  std::size_t pos = key + 10;
  while (pos < bytes.size() && is_pdf_space(bytes[pos])) ++pos;
  if (pos >= bytes.size() || bytes[pos] != '[') {
    return tl::unexpected<std::string>("Array /ByteRange malformato");
  }
  const std::size_t close = bytes.find(']', pos + 1);
  if (close == std::string::npos) {
    return tl::unexpected<std::string>("Array /ByteRange senza chiusura");
  }
  const std::size_t room = close - pos - 1;
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ' ';
    text += std::to_string(values[i]);
  }
  if (text.size() > room) {
    return tl::unexpected<std::string>("ByteRange reale (" + std::to_string(text.size() + 2) +
                                       " byte) eccede lo spazio riservato (" +
                                       std::to_string(room + 2) + " byte)");
  }
  text.append(room - text.size(), ' ');
  bytes.replace(pos + 1, room, text);
  return {};
}

void write_signature_hex(std::string& bytes, std::uint64_t open_bracket, std::string_view der,
                         std::size_t reserve) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t at = static_cast<std::size_t>(open_bracket) + 1;
  for (unsigned char b : der) {
    bytes[at++] = kDigits[b >> 4];
    bytes[at++] = kDigits[b & 0x0f];
  }
  const std::size_t end = static_cast<std::size_t>(open_bracket) + 1 + 2 * reserve;
  for (; at < end; ++at) bytes[at] = '0';
}

}  // namespace quiva
