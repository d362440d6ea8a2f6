// The updater: asks the release server whether a newer version exists, downloads it, verifies
// its signature against the configured public key and stages it for the next start.
//
// The server's endpoint and the public key are settings of the build (QUIVA_UPDATER_ENDPOINT,
// https; QUIVA_UPDATER_PUBKEY, the minisign public key's text Base64-encoded). Only strictly newer
// versions are offered; nothing is staged before the whole download has matched its signature.
// Errors are the English texts the update strip shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "services/http_client.h"
#include "services/release.h"

namespace quiva::updates {

struct UpdaterConfig {
  // May hold "{{target}}", "{{current_version}}", "{{arch}}" and "{{bundle_type}}".
  std::string endpoint;
  std::string public_key;
  std::string current_version;
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundle_type = "archive";
  http::Policy policy;
  std::filesystem::path install_root;
  // Installed by the system's package manager: updates come from there, never from here.
  bool package_managed = false;
  std::uint64_t max_download = 1ull << 30;
};

// The build's settings and the layout of the running program.
UpdaterConfig build_updater_config(std::string current_version);

inline constexpr std::string_view kPackageManagerMessage =
    "Quiva was installed by the system's package manager: updates come from there.";

// The endpoint with its placeholders filled in.
std::string expand_endpoint(const UpdaterConfig& config);

// The platform keys tried in a description's "platforms": "linux-x86_64-archive", then
// "linux-x86_64".
std::vector<std::string> platform_keys(const UpdaterConfig& config);

// The newer release, or nothing when the server answers 204 or offers a version that is not
// newer than the running one.
tl::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config);

struct DownloadObserver {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk)> progress;
  std::function<void()> finished;
};

// Downloads the release's file, verifies it against its signature and the configured key, and
// stages it under the install root (system/update_files.h). On any failure nothing is staged
// and the installed files are untouched.
tl::expected<void, std::string> download_and_stage(const UpdaterConfig& config,
                                                   const Release& release,
                                                   const DownloadObserver& observer);

}  // namespace quiva::updates
