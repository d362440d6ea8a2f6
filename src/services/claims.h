// The signed-in user as the tokens' claims describe it: the JSON of a token's middle segment
// (its signature is not examined: the claims feed only what is shown and the local account
// key), the claim-to-field mapping, and the user record kept under "user" in the store file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quiva::auth {

struct UserInfo {
  std::string id;
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string tenant;
  bool operator==(const UserInfo&) const = default;
};

// {"id", "email", "first_name", "last_name", "tenant"}, in that order.
nlohmann::ordered_json user_json(const UserInfo& user);

// A stored user: an object with the five members as strings (others ignored), or an array of
// exactly five strings in that order; anything else, a member given twice included, is none.
std::optional<UserInfo> read_user(const nlohmann::json& value);
// The same check on the stored text, which also sees a member given twice.
std::optional<UserInfo> read_user_text(std::string_view text);

// Strict base64url without padding (non-zero unused trailing bits refused).
std::optional<std::string> base64url_decode(std::string_view text);

// The JSON after the first "." up to the next one (trailing "=" dropped), or none.
std::optional<nlohmann::json> decode_jwt_claims(std::string_view token);

// sub, email, given_name and family_name (else "name" split at its first space), tenant (else
// tenant_id, else tid); only JSON strings count. Never fails.
UserInfo user_from_claims(const nlohmann::json& claims);

// No token (or a blank one): none. A stored user: that user. Else the token's claims, if any.
std::optional<UserInfo> resolve_session_user(const std::optional<std::string>& token,
                                             const std::optional<UserInfo>& stored);

}  // namespace quiva::auth

namespace quiva::auth {
void to_json(nlohmann::ordered_json& j, const UserInfo& user);
}  // namespace quiva::auth
