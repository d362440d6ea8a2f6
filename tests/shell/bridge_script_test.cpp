#include "shell/bridge_script.h"

#include <gtest/gtest.h>

#include <string>

namespace quiva::shell {
namespace {

// The build-time check counts whole placeholders: a script without one, or with two, is caught.
static_assert(placeholder_count("const token = \"@TOKEN@\";", kTokenPlaceholder) == 1);
static_assert(placeholder_count("const token = \"\";", kTokenPlaceholder) == 0);
static_assert(placeholder_count("@TOKEN@@TOKEN@", kTokenPlaceholder) == 2);
static_assert(placeholder_count("@TOKEN", kTokenPlaceholder) == 0);

TEST(BridgeScript, TheTokenTakesThePlaceOfThePlaceholder) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::string script = bridge_script_with_token(token);
  EXPECT_EQ(script.find(kTokenPlaceholder), std::string::npos);
  EXPECT_NE(script.find("const token = \"" + token + "\";"), std::string::npos);
  EXPECT_EQ(script.size(), kBridgeScript.size() - kTokenPlaceholder.size() + token.size());
  // Each page gets its own: the script of one token does not carry another's.
  EXPECT_EQ(bridge_script_with_token("aa").find(token), std::string::npos);
}

}  // namespace
}  // namespace quiva::shell
