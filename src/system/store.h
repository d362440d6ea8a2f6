// The native key-value store "auth.json": one JSON object in the application's configuration
// folder (AppFolders::store_file()), outside every file-system scope of the page. Native code
// only; the page has no store commands. Every change is written whole through a temporary file
// and a rename, mode 0600. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_error.h"

namespace quiva::system {

class StoreFile {
 public:
  explicit StoreFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The value under `key`, or nothing when the file or the key is absent. A file that is not a
  // JSON object is an io error "store <path> is damaged: ...".
  Result<std::optional<nlohmann::json>> get(const std::string& key) const;
  // Sets `key` (creating the folder and the file when needed).
  Result<void> set(const std::string& key, nlohmann::json value);
  // Removes `key`; removing an absent key succeeds.
  Result<void> remove(const std::string& key);

  const std::filesystem::path& path() const { return path_; }

 private:
  Result<nlohmann::json> load() const;
  Result<void> save(const nlohmann::json& object);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
};

}  // namespace quiva::system
