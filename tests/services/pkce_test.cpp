#include "services/pkce.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "crypto/digest.h"

namespace quiva::auth {
namespace {

TEST(Pkce, AlphabetBase64urlAndTheStandardsChallenge) {
  // Each byte through the three ranges, wrapping at 62.
  EXPECT_EQ(random_alnum(std::string("\x00\x19\x1a\x33\x34\x3d\x3e\xff", 8)), "AZaz09AH");
  const std::pair<const char*, const char*> encoded[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (auto [in, out] : encoded) EXPECT_EQ(base64url(in), out) << in;
  // RFC 7636, appendix B: the S256 challenge of the verifier given there.
  EXPECT_EQ(
      base64url(compute_digest(DigestKind::Sha256, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const PkcePair from_bytes = pkce_pair_from(std::string(43, '\x01'));
  EXPECT_EQ(from_bytes.verifier, std::string(43, 'B'));
  EXPECT_EQ(from_bytes.challenge.size(), 43u);
}

TEST(Pkce, TheChallengeIsTheS256OfTheVerifier) {
  // The verifier's bytes are given so that the pair is the standard's example: random_alnum
  // maps byte v (below 62) to the v-th character of A-Z a-z 0-9.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string verifier = "dBjftJeZ4CVPmB92K27uhbUJU1p1rwW1gFWFOEjXkAB";  // 43, alphanumeric
  std::string bytes;
  for (char c : verifier) bytes += static_cast<char>(alphabet.find(c));
  const PkcePair pair = pkce_pair_from(bytes);
  EXPECT_EQ(pair.verifier, verifier);
  // printf %s "$verifier" | openssl dgst -sha256 -binary | basenc --base64url | tr -d =
  EXPECT_EQ(pair.challenge, "zr_CcH2CtT_lUhUtHApTJ3QnNJLcn-zPYjPp5NqRxU0");
}

TEST(Pkce, FreshValuesHaveTheirShapesAndDiffer) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex alnum("[A-Za-z0-9]{43}");
  const std::regex b64url("[A-Za-z0-9_-]{43}");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto pair = make_pkce_pair();
    auto state = new_state();
    ASSERT_TRUE(pair && state);
    EXPECT_TRUE(std::regex_match(pair->verifier, alnum)) << pair->verifier;
    EXPECT_TRUE(std::regex_match(pair->challenge, b64url)) << pair->challenge;
    EXPECT_TRUE(std::regex_match(*state, uuid)) << *state;
    seen.insert(pair->verifier);
    seen.insert(*state);
  }
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_EQ(uuid_v4_from(std::string(16, '\xff')), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_from(std::string(16, '\0')), "00000000-0000-4000-8000-000000000000");
}

TEST(Pkce, AuthorizeUrlFollowsItsTemplate) {
  EXPECT_EQ(percent_encode("quiva://auth/callback"), "quiva%3A%2F%2Fauth%2Fcallback");
  EXPECT_EQ(percent_encode("a-._~ \xc3\xa8"), "a-._~%20%C3%A8");
  EXPECT_EQ(authorize_url("https://accounts.example", "CH", "ST"),
            "https://accounts.example/api/oauth/authorize?response_type=code&client_id=quiva-"
            "desktop&redirect_uri=quiva%3A%2F%2Fauth%2Fcallback&scope=openid+profile+email+"
            "offline_access&code_challenge=CH&code_challenge_method=S256&state=ST");
}

}  // namespace
}  // namespace quiva::auth
