#include "services/account.h"

#include "services/token_store.h"
#include "system/app_folders.h"

namespace quiva::auth {

namespace {

std::optional<UserInfo> stored_user(system::StoreFile& store) {
  auto value = store.get("user");
  if (!value || !*value) return std::nullopt;
  return read_user(**value);
}

}  // namespace

system::StoreFile& auth_store() {
  static system::StoreFile store(system::app_folders_from_environment().store_file());
  return store;
}

Result<std::optional<std::string>> get_access_token() { return read_auth_token("access_token"); }

Result<std::optional<UserInfo>> restore_auth(system::StoreFile& store) {
  auto token = read_auth_token("access_token");
  if (!token) return fail(token.error());
  auto user = resolve_session_user(*token, stored_user(store));
  if (!user) (void)store.remove("user");
  return user;
}

Result<void> logout(system::StoreFile& store) {
  auto deleted = delete_auth_tokens();
  (void)store.remove("user");
  return deleted;
}

}  // namespace quiva::auth
