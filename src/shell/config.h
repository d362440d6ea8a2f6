// The application's built-in configuration: identity, the one window, the content security
// policy and the plugin settings. Constants only; nothing is read from disk.
#pragma once

#include <string>
#include <string_view>

#include "system/app_folders.h"

#ifndef QUIVA_API_ORIGIN
#define QUIVA_API_ORIGIN "https://api.quiva.bremtal.com"
#endif

namespace quiva::shell {

inline constexpr std::string_view kProductName = "Quiva";
inline constexpr std::string_view kVersion = "0.2.7";
inline constexpr std::string_view kIdentifier = system::kAppIdentifier;
inline constexpr std::string_view kPackageName = "quiva-desktop";

// The scheme of the embedded assets and the origin they are served under. "quiva" itself is the
// deep-link scheme.
inline constexpr std::string_view kAssetScheme = "quiva-app";
inline constexpr std::string_view kAssetOrigin = "quiva-app://localhost";
inline constexpr std::string_view kEntryUrl = "quiva-app://localhost/index.html";
inline constexpr std::string_view kDeepLinkScheme = "quiva";

// The product's web API: the only outside origin the page may fetch from (the build setting
// QUIVA_API_ORIGIN, the same value as the front end's apiBaseUrl).
inline constexpr std::string_view kApiOrigin = QUIVA_API_ORIGIN;

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Quiva";
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
};
inline constexpr WindowConfig kMainWindow{};

// The policy of every page, before the asset server adds its script hashes and nonces. The
// bridge uses script messages, not fetch, so connect-src names no IPC origin: only the API's.
inline std::string content_security_policy(std::string_view api_origin) {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:; "
         "connect-src 'self' " +
         std::string(api_origin) +
         "; object-src 'none'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'";
}
inline const std::string kContentSecurityPolicy = content_security_policy(kApiOrigin);

// A URL given to the shell plugin's open command must match this pattern.
inline constexpr std::string_view kShellOpenPattern = "^(https?://|mailto:)[^ ]+$";

}  // namespace quiva::shell
