// The application's folders laid out in a scratch folder for the shell's scope tests: config,
// data, cache and log folders, the native store, and a folder "outside" with a file "secret"
// that no scope may reach.
#pragma once

#include <filesystem>

#include "support/test_files.h"
#include "system/app_folders.h"

namespace quiva::shell::test_fixtures {

inline system::AppFolders make_app_folders(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  system::AppFolders folders;
  folders.config = root / "config/com.bremtal.quiva";
  folders.data = root / "data/com.bremtal.quiva";
  folders.cache = root / "cache/com.bremtal.quiva";
  folders.log = root / "state/com.bremtal.quiva/logs";
  for (const auto& f :
       {folders.config, folders.data, folders.cache, folders.log, root / "outside"}) {
    fs::create_directories(f);
  }
  testing_support::write_file(root / "outside/secret", "s");
  testing_support::write_file(folders.store_file(), "{}");
  return folders;
}

}  // namespace quiva::shell::test_fixtures
