// The sign-in against the maker's service: the authorize URL of a new pending sign-in, the
// callback's code exchanged for tokens, and the refresh. Tokens go to the Secret Service only;
// nothing here logs a URL, a code or a token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "services/callback.h"
#include "services/claims.h"
#include "services/http_client.h"
#include "system/store.h"

namespace quiva::auth {

// Where the sign-in service is: the build's origin (https), or a loopback one in tests.
struct AuthConfig {
  std::string origin;
  http::Policy policy;
};
AuthConfig build_auth_config();

struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_in = 0;
  std::optional<std::string> id_token;
};
// The token reply: access_token required; refresh_token and id_token strings or null;
// expires_in a whole number from 0; a member given twice refused.
tl::expected<TokenResponse, std::string> read_token_response(std::string_view body);

// The reply of handle_callback and refresh_access_token: the refresh token never leaves.
struct StoredTokens {
  std::string access_token;
  std::uint64_t expires_in = 0;
};
void to_json(nlohmann::ordered_json& j, const StoredTokens& tokens);

// A new pending sign-in (verifier and state replaced) and its authorize URL.
Result<std::string> begin_sign_in(const AuthConfig& config, PendingLogin& pending);

struct SignInOutcome {
  StoredTokens tokens;
  std::optional<UserInfo> user;  // for the "auth-changed" event
};
// The callback link checked, the code exchanged and the tokens and user stored. A reply with a
// blank refresh token is refused before anything is stored; one without a refresh token for
// another identity than the stored user drops the old refresh token (and the old user).
Result<SignInOutcome> complete_sign_in(const AuthConfig& config, PendingLogin& pending,
                                       system::StoreFile& store, std::string_view url);

// A new access token from the stored refresh token (rotated when the service gives a new one).
// Refreshes run one at a time, so one refresh token is never sent twice.
Result<StoredTokens> refresh_tokens(const AuthConfig& config);

}  // namespace quiva::auth
