#include "app/pending_file.h"

namespace quiva {

void PendingFile::set(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::optional<std::string> PendingFile::take() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> taken = std::move(path_);
  path_.reset();
  return taken;
}

std::optional<std::string> PendingFile::peek() {
  std::lock_guard lock(mutex_);
  return path_;
}

void set_pending_file(PendingFile& pending, std::string path) { pending.set(std::move(path)); }

std::optional<std::string> take_pending_path(PendingFile& pending) { return pending.take(); }

}  // namespace quiva
