#include "services/callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quiva::auth {
namespace {

TEST(AuthCallback, TheLinkIsReadAndCheckedInOrder) {
  struct Case {
    const char* url;
    const char* code;     // the error's code, or nullptr for success
    const char* message;  // the error's message, or the code read
  };
  const Case cases[] = {
      {"quiva://auth/callback?code=abc&state=s1", nullptr, "abc"},
      {"QUIVA://auth/callback?state=s1&code=a%2Bb+c", nullptr, "a+b c"},
      {"quiva://auth/callback?code=one&code=two&state=s1#frag", nullptr, "two"},
      {"quiva://auth/callback?code=&state=s1", nullptr, ""},
      {"not a url", "auth", "Invalid callback URL: control character or space in the URL"},
      {"auth/callback?code=x", "auth", "Invalid callback URL: relative URL without a base"},
      {"quiva:auth/callback?code=x", "auth", "Invalid callback URL: URL without an authority"},
      {"quiva://auth/callback\n?code=x&state=s1", "auth",
       "Invalid callback URL: control character or space in the URL"},
      {"quiva://auth/callback/?code=x&state=s1", "auth", "Unexpected callback URL"},
      {"quiva://Auth/callback?code=x&state=s1", "auth", "Unexpected callback URL"},
      {"quiva://share/callback?code=x&state=s1", "auth", "Unexpected callback URL"},
      {"https://auth/callback?code=x&state=s1", "auth", "Unexpected callback URL"},
      {"quiva://auth/callback?error=access_denied&state=s1", "auth_missing_code",
       "Codice di autorizzazione mancante"},
      {"quiva://auth/callback?code=x", "auth_missing_state", "State mancante nella callback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = read_callback_url(c.url);
    if (!c.code) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->code, c.message);
      EXPECT_EQ(r->state, "s1");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), "auth");
      EXPECT_EQ(r.error().code(), c.code);
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
}

TEST(AuthCallback, OnlyTheLatestPendingSignInCompletesAndOnlyOnce) {
  PendingLogin pending;
  const auto code_of = [](const Result<std::string>& r) {
    return r ? std::string("ok:") + *r : r.error().code();
  };
  // Nothing pending.
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s1"})), "auth_no_login");

  pending.replace("v1", "s1");
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s1"})), "ok:v1");
  // The same callback again.
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s1"})), "auth_no_login");

  // A callback of an earlier attempt uses up the state and leaves the verifier.
  pending.replace("v2", "s2");
  pending.replace("v3", "s3");
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s2"})), "auth_state_mismatch");
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s3"})), "auth_no_login");
  EXPECT_EQ(pending.take_verifier(), "v3");

  // A state with no verifier beside it.
  pending.replace("v4", "s4");
  ASSERT_TRUE(pending.take_verifier());
  EXPECT_EQ(code_of(match_pending_login(pending, {"c", "s4"})), "auth_missing_verifier");
}

TEST(AuthCallback, OfConcurrentCallbacksForOneSignInOneWins) {
  for (int round = 0; round < 20; ++round) {
    PendingLogin pending;
    pending.replace("v", "s");
    std::atomic<int> won{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        if (match_pending_login(pending, {"c", "s"})) ++won;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
  }
}

}  // namespace
}  // namespace quiva::auth
