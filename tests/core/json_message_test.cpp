#include "core/json_message.h"

#include <gtest/gtest.h>

#include <string>

namespace quiva {
namespace {

TEST(JsonMessage, MarksObjectsThatRepeatAKeyAndSurvivesCopies) {
  const nlohmann::json plain = parse_json_message(R"({"a":1,"b":{"c":[{"d":2}]}})");
  ASSERT_FALSE(plain.is_discarded());
  EXPECT_EQ(plain, nlohmann::json::parse(R"({"a":1,"b":{"c":[{"d":2}]}})"));

  const nlohmann::json nested =
      parse_json_message(R"({"args":{"edits":[{"x":1},{"x":1,"y":2,"x":3}],"k":0,"k":1}})");
  ASSERT_FALSE(nested.is_discarded());
  const nlohmann::json copy = nested["args"];  // the marker travels with the object
  EXPECT_EQ(repeated_key(copy), "k");
  EXPECT_EQ(copy["k"], 1);  // the last value is kept
  EXPECT_EQ(repeated_key(copy["edits"][0]), std::nullopt);
  EXPECT_EQ(repeated_key(copy["edits"][1]), "x");
  EXPECT_EQ(copy["edits"][1]["x"], 3);
  EXPECT_EQ(repeated_key(nested), std::nullopt);

  // The marker's own name, sent by a message, counts as repeated.
  const nlohmann::json forged = parse_json_message(R"({"\u0000repeated-key":"y"})");
  EXPECT_TRUE(repeated_key(forged).has_value());

  EXPECT_TRUE(parse_json_message(R"({"a":)").is_discarded());
  EXPECT_TRUE(parse_json_message("").is_discarded());
}

}  // namespace
}  // namespace quiva
