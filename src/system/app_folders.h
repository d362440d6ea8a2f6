// The application's identity on this machine and its per-user folders.
#pragma once

#include <filesystem>
#include <string_view>

namespace quiva::system {

// The application's identifier: its D-Bus name, icon name and the name of its folders.
inline constexpr std::string_view kAppIdentifier = "com.bremtal.quiva";

// The per-user folders of the application, named after its identifier.
struct AppFolders {
  std::filesystem::path config;  // $XDG_CONFIG_HOME/com.bremtal.quiva
  std::filesystem::path data;    // $XDG_DATA_HOME/com.bremtal.quiva ($APPDATA, $APPLOCALDATA)
  std::filesystem::path cache;   // $XDG_CACHE_HOME/com.bremtal.quiva
  std::filesystem::path log;     // $XDG_STATE_HOME/com.bremtal.quiva/logs
  std::filesystem::path webkit_data() const { return data / "webkit"; }
  std::filesystem::path webkit_cache() const { return cache / "webkit"; }
  // The native store (see system/store.h).
  std::filesystem::path store_file() const { return config / "auth.json"; }
};

// From the XDG variables (an unset or relative one takes its default under $HOME, and "/" when
// $HOME is unset or relative too). Reads the environment on every call; creates nothing.
AppFolders app_folders_from_environment();

}  // namespace quiva::system
