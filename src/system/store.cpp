#include "system/store.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/system_error.h"

namespace quiva::system {

Result<nlohmann::json> StoreFile::load() const {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return nlohmann::json::object();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return fail(AppError::io("store " + path_.string() + " cannot be read"));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return fail(AppError::io("store " + path_.string() + " is damaged: not a JSON object"));
  }
  return parsed;
}

Result<void> StoreFile::save(const nlohmann::json& object) {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec)
    return fail(AppError::io("store folder " + path_.parent_path().string() + ": " +
                             system_error_text(ec)));
  // The file's own errors carry the system's text alone: say which file could not be written.
  auto write_failure = [this](const AppError& e) {
    return fail(AppError::io("store " + path_.string() + " cannot be written: " + e.message()));
  };
  // The file is written in its folder's canonical form: a folder reached through a link (a home
  // folder on another disk) is the store's own place, not a swap.
  const auto folder = std::filesystem::canonical(path_.parent_path(), ec);
  if (ec)
    return fail(AppError::io("store folder " + path_.parent_path().string() + ": " +
                             system_error_text(ec)));
  auto file = AtomicFile::create((folder / path_.filename()).string());
  if (!file) return write_failure(file.error());
  ::fchmod(file->fd(), 0600);
  if (auto w = file->write(object.dump(2)); !w) return write_failure(w.error());
  if (auto c = file->commit(); !c) return write_failure(c.error());
  // commit keeps the mode of a replaced file; a new store must stay private as well.
  ::chmod(path_.c_str(), 0600);
  return {};
}

Result<std::optional<nlohmann::json>> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto object = load();
  if (!object) return fail(object.error());
  if (!object->contains(key)) return std::optional<nlohmann::json>{};
  return std::optional<nlohmann::json>{(*object)[key]};
}

Result<void> StoreFile::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  auto object = load();
  if (!object) return fail(object.error());
  (*object)[key] = std::move(value);
  return save(*object);
}

Result<void> StoreFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto object = load();
  if (!object) return fail(object.error());
  if (!object->contains(key)) return {};
  object->erase(key);
  return save(*object);
}

}  // namespace quiva::system
