// The pieces of the browser sign-in that need no network: random values from the kernel, the
// PKCE verifier and its S256 challenge, the state value (a version-4 UUID) and the authorize URL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva::auth {

inline constexpr std::string_view kClientId = "quiva-desktop";
inline constexpr std::string_view kRedirectUri = "quiva://auth/callback";

// `count` bytes from the kernel's random generator (getrandom); an "auth" error when it fails.
Result<std::string> random_bytes(std::size_t count);

// One character of A-Z, a-z, 0-9 per byte: b mod 62 counted through those ranges in that order.
std::string random_alnum(std::string_view bytes);

// Base64url without padding (RFC 4648, section 5).
std::string base64url(std::string_view bytes);

struct PkcePair {
  std::string verifier;   // 43 characters
  std::string challenge;  // base64url of the verifier's SHA-256, 43 characters
};

// The pair for 43 given bytes, and for 43 fresh random ones.
PkcePair pkce_pair_from(std::string_view bytes);
Result<PkcePair> make_pkce_pair();

// 16 bytes as a version-4 UUID (version nibble 4, variant bits 10), lower case, 8-4-4-4-12.
std::string uuid_v4_from(std::string_view sixteen);
Result<std::string> new_state();

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%" and two upper-case digits.
std::string percent_encode(std::string_view text);

// The authorize page on `auth_origin` (no trailing slash) for the challenge and state.
std::string authorize_url(std::string_view auth_origin, std::string_view challenge,
                          std::string_view state);

}  // namespace quiva::auth
