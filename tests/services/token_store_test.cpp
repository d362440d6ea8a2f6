#include "services/token_store.h"

#include <gtest/gtest.h>

#include "services/account.h"
#include "services/keyring_fixture.h"

namespace quiva::auth {
namespace {

using testing_support::PrivateKeyring;
using testing_support::ScratchDir;

class SecretServiceTokens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring_ = PrivateKeyring::shared(); }
  void SetUp() override {
    if (!keyring_) GTEST_SKIP() << "dbus-daemon and gnome-keyring-daemon are needed";
    ASSERT_TRUE(delete_auth_tokens());
  }
  static std::string lookup(const char* kind) {
    return keyring_->secret_tool({"lookup", "service", "quiva-desktop-auth", "username", kind})
        .output;
  }
  static PrivateKeyring* keyring_;
};
PrivateKeyring* SecretServiceTokens::keyring_ = nullptr;

TEST_F(SecretServiceTokens, TokensAreStoredTrimmedReadAndDeleted) {
  EXPECT_EQ(*read_auth_token("access_token"), std::nullopt);
  ASSERT_TRUE(write_auth_token("access_token", "  acc-1\n"));
  ASSERT_TRUE(write_auth_token("refresh_token", "ref-1"));
  // Where another program finds them: service and user name, the token as the secret.
  EXPECT_EQ(lookup("access_token"), "acc-1");
  EXPECT_EQ(lookup("refresh_token"), "ref-1");
  EXPECT_EQ(*read_auth_token("access_token"), "acc-1");
  ASSERT_TRUE(write_auth_token("access_token", "acc-2"));
  EXPECT_EQ(*read_auth_token("access_token"), "acc-2");

  // A blank value is refused and changes nothing.
  auto blank = write_auth_token("refresh_token", " \u00a0\t");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "Cannot write empty auth token");
  EXPECT_EQ(*read_auth_token("refresh_token"), "ref-1");
  // An entry another program filled with white space reads as none.
  ASSERT_TRUE(keyring_->store_raw("refresh_token", "   "));
  EXPECT_EQ(*read_auth_token("refresh_token"), std::nullopt);
  ASSERT_TRUE(keyring_->store_raw("refresh_token", "\tref-2 "));
  EXPECT_EQ(*read_auth_token("refresh_token"), "ref-2");
  for (const char* kind : {"id_token", ""}) {
    auto unknown = read_auth_token(kind);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), std::string("Unknown auth token kind: ") + kind);
    EXPECT_FALSE(write_auth_token(kind, "x"));
  }

  ASSERT_TRUE(delete_auth_tokens());
  EXPECT_EQ(*read_auth_token("access_token"), std::nullopt);
  EXPECT_EQ(lookup("refresh_token"), "");
  ASSERT_TRUE(delete_auth_tokens());  // nothing left to delete is no error
}

TEST_F(SecretServiceTokens, RestoreAndLogoutKeepTheStoreFileInStep) {
  const ScratchDir dir;
  system::StoreFile store(dir / "auth.json");
  const UserInfo user{"u1", "mario@example.it", "Mario", "Rossi", "t1"};
  ASSERT_TRUE(store.set("user", nlohmann::json::parse(user_json(user).dump())));

  // No access token: nobody, and the stored user goes.
  EXPECT_EQ(*restore_auth(store), std::nullopt);
  EXPECT_FALSE(store.get("user")->has_value());

  // A token and a stored user: the stored user, whoever the token names.
  ASSERT_TRUE(store.set("user", nlohmann::json::parse(user_json(user).dump())));
  ASSERT_TRUE(write_auth_token("access_token", "h.eyJzdWIiOiJvdGhlciJ9.s"));  // {"sub":"other"}
  EXPECT_EQ(*restore_auth(store), user);
  EXPECT_EQ(*get_access_token(), "h.eyJzdWIiOiJvdGhlciJ9.s");

  // No stored user: the token's claims, not written to the file.
  ASSERT_TRUE(store.remove("user"));
  EXPECT_EQ((*restore_auth(store))->id, "other");
  EXPECT_FALSE(store.get("user")->has_value());

  ASSERT_TRUE(store.set("user", nlohmann::json::parse(user_json(user).dump())));
  ASSERT_TRUE(write_auth_token("refresh_token", "ref"));
  ASSERT_TRUE(logout(store));
  EXPECT_EQ(*get_access_token(), std::nullopt);
  EXPECT_EQ(lookup("refresh_token"), "");
  EXPECT_FALSE(store.get("user")->has_value());
  ASSERT_TRUE(logout(store));  // signed out already
}

TEST(SecretServiceAbsent, SignInStorageFailsAndNothingIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process whose session bus does not exist.
  const auto attempt = [] {
    const ScratchDir dir;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus")).c_str(), 1);
    ::setenv("HOME", dir.str().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    auto written = write_auth_token("access_token", "segreto");
    auto read = read_auth_token("access_token");
    auto deleted = delete_auth_tokens();
    const bool refused = !written && !read && !deleted &&
                         written.error().message().rfind("Keyring init: ", 0) == 0 &&
                         read.error().message().rfind("Keyring init: ", 0) == 0 &&
                         deleted.error().message().rfind("Keyring init: ", 0) == 0;
    // Nothing went to a file of the program instead.
    const bool nothing_written = testing_support::list_dir(dir.path()).empty();
    std::_Exit(refused && nothing_written ? 0 : 1);
  };
  EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quiva::auth
