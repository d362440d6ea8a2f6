#include "services/sign_in.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "services/fake_service.h"
#include "services/keyring_fixture.h"
#include "services/token_store.h"

namespace quiva::auth {
namespace {

using testing_support::FakeService;
using testing_support::PrivateKeyring;
using testing_support::run_program;
using testing_support::ScratchDir;

AuthConfig config(const FakeService& fake) { return {fake.origin(), FakeService::policy()}; }

TEST(TokenReply, IsReadStrictly) {
  struct Case {
    const char* body;
    const char* error;  // nullptr when accepted
  };
  const Case cases[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_in":60,"id_token":null,"x":1})",
       nullptr},
      {R"({"access_token":"a"})", nullptr},
      {R"({"refresh_token":"r"})", "access_token mancante"},
      {R"({"access_token":"a","access_token":"b"})", "un campo compare due volte"},
      {R"({"access_token":"a","expires_in":-1})", "expires_in non è un intero da 0 in su"},
      {R"({"access_token":"a","expires_in":1.5})", "expires_in non è un intero da 0 in su"},
      {R"({"access_token":"a","expires_in":null})", "expires_in non è un intero da 0 in su"},
      {R"({"access_token":"a","refresh_token":5})", "refresh_token non è un testo"},
      {R"([1])", "il corpo non è un oggetto JSON"},
      {"<html>", "il corpo non è JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_token_response(c.body);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
    }
  }
  EXPECT_EQ(read_token_response(R"({"access_token":"a"})")->expires_in, 0u);
  const nlohmann::ordered_json j = StoredTokens{"a", 60};
  EXPECT_EQ(j.dump(), R"({"access_token":"a","refresh_token":"","expires_in":60})");
}

TEST(HttpPolicy, HttpsOnlyOutsideTestsAndNoRedirects) {
  const http::Policy app;
  const http::Policy test{.allow_plain_loopback = true};
  EXPECT_TRUE(http::url_allowed("https://example.com/x", app));
  EXPECT_FALSE(http::url_allowed("http://127.0.0.1:8080/x", app));
  EXPECT_TRUE(http::url_allowed("http://127.0.0.1:8080/x", test));
  EXPECT_TRUE(http::url_allowed("http://localhost/x", test));
  EXPECT_TRUE(http::url_allowed("http://[::1]:9/x", test));
  EXPECT_FALSE(http::url_allowed("http://127.0.0.1.example.com/x", test));
  EXPECT_FALSE(http::url_allowed("http://10.0.0.1/x", test));
  EXPECT_FALSE(http::url_allowed("ftp://127.0.0.1/x", test));

  const FakeService fake;
  auto refused = http::post_form(fake.origin() + "/api/auth/token", {}, app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("indirizzo non ammesso", 0), 0u);
  // A redirect is reported as it is, not followed with the form.
  auto redirect = http::post_form(fake.origin() + "/test/redirect", {{"code", "x"}}, test);
  ASSERT_TRUE(redirect) << redirect.error();
  EXPECT_EQ(redirect->status, 302);
  for (const std::string& line : fake.log())
    EXPECT_EQ(line.find("/api/auth/token"), std::string::npos);
}

class SignInFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keyring_ = PrivateKeyring::shared(); }
  void SetUp() override {
    if (!keyring_) GTEST_SKIP() << "dbus-daemon and gnome-keyring-daemon are needed";
    ASSERT_TRUE(delete_auth_tokens());
  }
  Result<SignInOutcome> sign_in() {
    auto url = begin_sign_in(config(fake_), pending_);
    if (!url) return fail(url.error());
    return complete_sign_in(config(fake_), pending_, store_, fake_.authorize(*url));
  }
  static PrivateKeyring* keyring_;
  FakeService fake_;
  PendingLogin pending_;
  ScratchDir dir_;
  system::StoreFile store_{dir_ / "auth.json"};
};
PrivateKeyring* SignInFlow::keyring_ = nullptr;

TEST_F(SignInFlow, CodeForTokensThenRefreshesWithRotation) {
  auto url = begin_sign_in(config(fake_), pending_);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind(fake_.origin() + "/api/oauth/authorize?response_type=code&", 0), 0u);
  const std::string callback = fake_.authorize(*url);
  ASSERT_EQ(callback.rfind("quiva://auth/callback?code=", 0), 0u) << callback;

  auto done = complete_sign_in(config(fake_), pending_, store_, callback);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->tokens.expires_in, 3600u);
  ASSERT_TRUE(done->user);
  EXPECT_EQ(done->user->email, "mario@example.it");
  EXPECT_EQ((*store_.get("user"))->at("email"), "mario@example.it");
  EXPECT_EQ(*read_auth_token("access_token"), done->tokens.access_token);
  const auto first_refresh = *read_auth_token("refresh_token");
  ASSERT_TRUE(first_refresh);

  // The same link again finds no sign-in under way.
  auto again = complete_sign_in(config(fake_), pending_, store_, callback);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), "auth_no_login");

  auto refreshed = refresh_tokens(config(fake_));
  ASSERT_TRUE(refreshed) << refreshed.error().message();
  EXPECT_NE(refreshed->access_token, done->tokens.access_token);
  EXPECT_EQ(*read_auth_token("access_token"), refreshed->access_token);
  EXPECT_NE(*read_auth_token("refresh_token"), first_refresh);

  // Refreshes at the same time run one after the other: the service refuses a used token.
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] { ok[i] = refresh_tokens(config(fake_)).has_value(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, (std::vector<int>{1, 1, 1, 1}));

  // A refused refresh keeps both tokens.
  const auto access_before = *read_auth_token("access_token");
  fake_.set(R"({"refresh_status": 401})");
  auto refused = refresh_tokens(config(fake_));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), R"(Refresh token fallito: {"error": "invalid_grant"})");
  EXPECT_EQ(*read_auth_token("access_token"), access_before);

  // The request log carries the codes and tokens in form bodies only, never in a URL.
  for (const std::string& line : fake_.log()) {
    if (line.find("/api/auth/token") != std::string::npos) {
      EXPECT_NE(line.find("\"form\""), std::string::npos) << line;
    }
  }
}

TEST_F(SignInFlow, IdentitiesBlankTokensAndNoRefreshToken) {
  ASSERT_TRUE(sign_in());
  ASSERT_TRUE(*read_auth_token("refresh_token"));

  // Another identity without a refresh token: the first account's refresh token and user go.
  fake_.set(R"({"give_refresh": false, "claims": {"sub": "u2", "email": "anna@example.it"}})");
  auto other = sign_in();
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(*read_auth_token("refresh_token"), std::nullopt);
  EXPECT_EQ((*store_.get("user"))->at("id"), "u2");
  auto no_refresh = refresh_tokens(config(fake_));
  ASSERT_FALSE(no_refresh);
  EXPECT_EQ(no_refresh.error().code(), "auth_no_refresh_token");

  // The same identity again without a refresh token keeps the one it has.
  fake_.set(R"({"give_refresh": true})");
  ASSERT_TRUE(sign_in());
  const auto kept = *read_auth_token("refresh_token");
  ASSERT_TRUE(kept);
  fake_.set(R"({"give_refresh": false})");
  ASSERT_TRUE(sign_in());
  EXPECT_EQ(*read_auth_token("refresh_token"), kept);

  // A blank refresh token is refused before anything is stored.
  const auto access_before = *read_auth_token("access_token");
  fake_.set(R"({"give_refresh": true, "refresh_override": "  "})");
  auto blank = sign_in();
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "Cannot write empty auth token");
  EXPECT_EQ(*read_auth_token("access_token"), access_before);
  EXPECT_EQ(*read_auth_token("refresh_token"), kept);
}

}  // namespace
}  // namespace quiva::auth
