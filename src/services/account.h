// The signed-in account across restarts: the access token decides whether anyone is signed in,
// the store file's "user" supplies the details. The bodies of get_access_token, restore_auth
// and logout; the "auth-changed" event is the caller's.
#pragma once

#include <optional>
#include <string>

#include "core/app_error.h"
#include "services/claims.h"
#include "system/store.h"

namespace quiva::auth {

// The process's one handle on "auth.json" (found from the XDG folders at first use).
system::StoreFile& auth_store();

// The stored access token, or none.
[[nodiscard]] Result<std::optional<std::string>> get_access_token();

// The signed-in user: the stored one while an access token exists, else the token's claims;
// with no user, "user" is removed from the store. Fails only when the Secret Service does.
[[nodiscard]] Result<std::optional<UserInfo>> restore_auth(system::StoreFile& store);

// Deletes both tokens and the stored user (the user even when the Secret Service fails, whose
// error is then the result).
[[nodiscard]] Result<void> logout(system::StoreFile& store);

}  // namespace quiva::auth
