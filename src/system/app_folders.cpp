#include "system/app_folders.h"

#include <cstdlib>
#include <string>

namespace quiva::system {

namespace fs = std::filesystem;

namespace {

fs::path xdg_folder(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && home[0] == '/' ? home : "/") / fallback_below_home;
}

}  // namespace

AppFolders app_folders_from_environment() {
  const std::string id(kAppIdentifier);
  AppFolders f;
  f.config = xdg_folder("XDG_CONFIG_HOME", ".config") / id;
  f.data = xdg_folder("XDG_DATA_HOME", ".local/share") / id;
  f.cache = xdg_folder("XDG_CACHE_HOME", ".cache") / id;
  f.log = xdg_folder("XDG_STATE_HOME", ".local/state") / id / "logs";
  return f;
}

}  // namespace quiva::system
