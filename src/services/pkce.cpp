#include "services/pkce.h"

#include <sys/random.h>

#include <cerrno>

#include "core/system_error.h"
#include "crypto/digest.h"

namespace quiva::auth {

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::auth("Generatore casuale del sistema non disponibile: " +
                                 system_error_text(errno)));
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

std::string random_alnum(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    const int v = b % 62;
    out += static_cast<char>(v < 26 ? 'A' + v : v < 52 ? 'a' + (v - 26) : '0' + (v - 52));
  }
  return out;
}

std::string base64url(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    if (rest == 2) out += kDigits[(v >> 6) & 63];
  }
  return out;
}

PkcePair pkce_pair_from(std::string_view bytes) {
  PkcePair pair;
  pair.verifier = random_alnum(bytes);
  pair.challenge = base64url(compute_digest(DigestKind::Sha256, pair.verifier));
  return pair;
}

Result<PkcePair> make_pkce_pair() {
  auto bytes = random_bytes(43);
  if (!bytes) return fail(bytes.error());
  return pkce_pair_from(*bytes);
}

std::string uuid_v4_from(std::string_view sixteen) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 16 && i < sixteen.size(); ++i) {
    auto b = static_cast<unsigned char>(sixteen[i]);
    if (i == 6) b = static_cast<unsigned char>((b & 0x0f) | 0x40);
    if (i == 8) b = static_cast<unsigned char>((b & 0x3f) | 0x80);
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Result<std::string> new_state() {
  auto bytes = random_bytes(16);
  if (!bytes) return fail(bytes.error());
  return uuid_v4_from(*bytes);
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string authorize_url(std::string_view auth_origin, std::string_view challenge,
                          std::string_view state) {
  std::string url(auth_origin);
  url += "/api/oauth/authorize?response_type=code&client_id=";
  url += kClientId;
  url += "&redirect_uri=" + percent_encode(kRedirectUri);
  url += "&scope=openid+profile+email+offline_access&code_challenge=";
  url += challenge;
  url += "&code_challenge_method=S256&state=";
  url += state;
  return url;
}

}  // namespace quiva::auth
