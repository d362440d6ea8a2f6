// When the page's process grants the page a collection of its JavaScript heap: only to the
// application's own page, and not more often than once in a while, so that a page that asked in
// a loop could not keep the process busy collecting.
#pragma once

#include <cstdint>
#include <string_view>

namespace quiva::shell {

// The shortest time between two collections (microseconds).
inline constexpr std::int64_t kMinCollectionIntervalUs = 2'000'000;

// `uri`: the address the page's main frame shows; `origin`: the application's page origin
// (scheme and host, no slash); `now_us`, `last_us`: monotonic times, `last_us` 0 for never.
constexpr bool collection_allowed(std::string_view uri, std::string_view origin,
                                  std::int64_t now_us, std::int64_t last_us) {
  const bool own_page = !origin.empty() && uri.size() > origin.size() &&
                        uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/';
  return own_page && (last_us == 0 || now_us - last_us >= kMinCollectionIntervalUs);
}

}  // namespace quiva::shell
