#include "services/claims.h"

#include <gtest/gtest.h>

#include "services/pkce.h"

namespace quiva::auth {
namespace {

std::string token_with(const std::string& claims_json) {
  return "h." + base64url(claims_json) + ".sig";
}

TEST(Claims, UserFieldsFollowTheClaimsAndTheirFallbacks) {
  struct Case {
    const char* claims;
    UserInfo user;
  };
  const Case cases[] = {
      {R"({"sub":"u1","name":"Vez Dorovoru Virar","tid":"t9"})",
       {"u1", "", "Vez", "Dorovoru Virar", "t9"}},
      {R"({"sub":"u1","given_name":"Vez","name":"Altro Nome"})", {"u1", "", "Vez", "", ""}},
      {R"({"email":"a@b.it","name":"Solo"})", {"", "a@b.it", "Solo", "", ""}},
      {R"({"tenant":"","tenant_id":"x","tid":"y"})", {"", "", "", "", "x"}},
      {R"({"tenant":"t","tenant_id":"x"})", {"", "", "", "", "t"}},
      {R"({"tid":""})", {"", "", "", "", ""}},
      {R"({"sub":42,"email":true,"given_name":{"a":1}})", {"", "", "", "", ""}},
      {R"(["not","an","object"])", {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claims);
    EXPECT_EQ(user_from_claims(nlohmann::json::parse(c.claims)), c.user);
  }
}

TEST(Claims, TheMiddleSegmentIsReadStrictly) {
  EXPECT_FALSE(decode_jwt_claims("no-dot-at-all"));
  EXPECT_EQ(decode_jwt_claims("h." + base64url(R"({"sub":"a"})"))->at("sub"), "a");
  EXPECT_EQ(decode_jwt_claims(token_with(R"({"sub":"b"})"))->at("sub"), "b");
  // Trailing "=" are dropped; "{}" is e30 in base64url.
  EXPECT_EQ(decode_jwt_claims("h.e30==.s"), nlohmann::json::object());
  EXPECT_FALSE(decode_jwt_claims("h.e31.s"));  // unused bits set
  EXPECT_FALSE(decode_jwt_claims("h.e3+.s"));  // not the base64url alphabet
  EXPECT_FALSE(decode_jwt_claims("h." + base64url("not json") + ".s"));
  EXPECT_EQ(*decode_jwt_claims("h." + base64url("7")), 7);
}

TEST(Claims, SessionUserAndStoredRecords) {
  const UserInfo stored{"u0", "old@x.it", "A", "B", "t0"};
  const std::string token = token_with(R"({"sub":"u1","email":"new@x.it"})");
  EXPECT_FALSE(resolve_session_user(std::nullopt, stored));
  EXPECT_FALSE(resolve_session_user(" \t", stored));
  EXPECT_EQ(resolve_session_user(token, stored), stored);
  EXPECT_EQ(resolve_session_user(token, std::nullopt)->email, "new@x.it");
  EXPECT_FALSE(resolve_session_user("opaque-token", std::nullopt));

  const nlohmann::ordered_json j = user_json(stored);
  EXPECT_EQ(j.dump(),
            R"({"id":"u0","email":"old@x.it","first_name":"A","last_name":"B","tenant":"t0"})");
  EXPECT_EQ(read_user_text(j.dump()), stored);
  EXPECT_EQ(read_user_text(R"(["u0","old@x.it","A","B","t0"])"), stored);
  EXPECT_EQ(read_user_text(R"({"id":"u0","email":"old@x.it","first_name":"A","last_name":"B",)"
                           R"("tenant":"t0","extra":1})"),
            stored);
  for (const char* bad :
       {R"({"id":"u0","email":"e","first_name":"A","last_name":"B"})",
        R"({"id":"u0","id":"u1","email":"e","first_name":"A","last_name":"B","tenant":"t"})",
        R"({"id":1,"email":"e","first_name":"A","last_name":"B","tenant":"t"})",
        R"(["u0","e","A","B"])", R"("u0")", "{"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_user_text(bad));
  }
}

}  // namespace
}  // namespace quiva::auth
