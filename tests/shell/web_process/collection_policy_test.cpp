#include <gtest/gtest.h>

#include <cstdint>

#include "shell/web_process/collection_policy.h"

namespace quiva::shell {
namespace {

TEST(CollectionPolicy, OnlyTheApplicationsPageAndNotTooOften) {
  constexpr const char* kOrigin = "quiva-app://localhost";
  constexpr std::int64_t kSecond = 1'000'000;
  struct Case {
    const char* name;
    const char* uri;
    std::int64_t now;
    std::int64_t last;
    bool expected;
  };
  const Case cases[] = {
      {"the application's page, never collected", "quiva-app://localhost/index.html", 5 * kSecond,
       0, true},
      {"its page, long enough after the last", "quiva-app://localhost/index.html", 9 * kSecond,
       7 * kSecond, true},
      {"its page, too soon after the last", "quiva-app://localhost/index.html", 9 * kSecond - 1,
       7 * kSecond, false},
      {"another origin", "https://example.org/index.html", 5 * kSecond, 0, false},
      {"a host that only begins like it", "quiva-app://localhost.example.org/", 5 * kSecond, 0,
       false},
      {"the origin without a path", "quiva-app://localhost", 5 * kSecond, 0, false},
      {"no address (nothing loaded)", "", 5 * kSecond, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collection_allowed(c.uri, kOrigin, c.now, c.last), c.expected) << c.name;
  }
  EXPECT_FALSE(collection_allowed("quiva-app://localhost/index.html", "", 5 * kSecond, 0))
      << "no origin handed over";
}

}  // namespace
}  // namespace quiva::shell
