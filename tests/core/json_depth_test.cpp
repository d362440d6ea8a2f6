#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace quiva {
namespace {

std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNesting, LimitAndStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    bool within;
  };
  const Case cases[] = {
      {"scalar", "42", 0, true},
      {"at the limit", arrays(64), 64, true},
      {"one past the limit", arrays(65), 64, false},
      {"objects count as arrays do", R"({"a":{"b":{"c":1}}})", 3, true},
      {"objects one past", R"({"a":{"b":{"c":{}}}})", 3, false},
      {"mixed, one past", R"({"a":[{"b":[1]}]})", 3, false},
      {"siblings do not add up", R"([[1],[2],[3],{"a":4}])", 2, true},
      {"brackets in strings do not count", R"(["[[[[", "{{{{"])", 1, true},
      {"escaped quote keeps the string open", R"(["\"[[[["])", 1, true},
      {"escaped backslash closes the string", R"(["\\", [[1]]])", 2, false},
      {"escaped backslash then quote", R"(["\\\"[[", 1])", 1, true},
      {"keys are strings too", R"({"[[[[": 1})", 1, true},
      {"unbalanced closers never go below zero", "]]]][[", 2, true},
      {"an unclosed string hides the rest", R"(["[[[[)", 1, true},
      {"the default limit", arrays(kMaxJsonNesting), kMaxJsonNesting, true},
      {"deep text is scanned, not parsed", arrays(100000), kMaxJsonNesting, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.name;
  }
  EXPECT_TRUE(json_nesting_within(arrays(64)));
  EXPECT_FALSE(json_nesting_within(arrays(65)));
}

// The scan counts as the parser does: at every depth the two agree on a valid text.
TEST(JsonNesting, AgreesWithTheParsersDepth) {
  for (std::size_t depth = 1; depth <= 8; ++depth) {
    std::string text = "\"x\"";
    for (std::size_t i = 0; i < depth; ++i) {
      text = (i % 2 == 0) ? "[\"]\", " + text + "]" : "{\"k\\\"{\": " + text + "}";
    }
    ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
    EXPECT_TRUE(json_nesting_within(text, depth)) << text;
    EXPECT_FALSE(json_nesting_within(text, depth - 1)) << text;
  }
}

}  // namespace
}  // namespace quiva
