// The signed-in user's tokens in the desktop's Secret Service (libsecret): service
// "quiva-desktop-auth", one entry per kind, "access_token" and "refresh_token". The values are
// stored trimmed and never empty; tokens never go to a file of the program. Without a Secret
// Service on the session bus every call fails with "Keyring init: ..." and nothing is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva::auth {

inline constexpr std::string_view kCredentialService = "quiva-desktop-auth";

// The token of that kind, or none when there is no entry or it holds only white space.
Result<std::optional<std::string>> read_auth_token(std::string_view kind);
// Stores the trimmed value, replacing an earlier one; a blank value is refused before anything
// is written ("Cannot write empty auth token").
Result<void> write_auth_token(std::string_view kind, std::string_view value);
// Deletes both entries; a missing entry is no error.
Result<void> delete_auth_tokens();

// The text without white space at either end.
std::string trim_token(std::string_view text);

}  // namespace quiva::auth
