// Release descriptions of the update server and the versions they offer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quiva::updates {

// A semantic version: MAJOR.MINOR.PATCH, an optional "-" pre-release of dot-separated
// identifiers and an optional "+" build that takes no part in the order.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};

// Strict: no leading zeros in numbers, no empty identifier, nothing before or after.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a is older than, as old as or newer than b (semantic
// versioning's precedence: a pre-release is older than its release).
int compare_versions(const Version& a, const Version& b);

// One offered download.
struct Release {
  std::string version;
  Version parsed;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // the minisign signature text, Base64-encoded as a whole
  nlohmann::json raw;
};

// The description: "version" (required), "notes", "pub_date", and either "platforms" (where
// `platform_keys` are tried in order, each entry {"url", "signature"}) or "url" and "signature"
// at the top. The error says what is missing or malformed.
tl::expected<Release, std::string> parse_release(std::string_view body,
                                                 const std::vector<std::string>& platform_keys);

}  // namespace quiva::updates
