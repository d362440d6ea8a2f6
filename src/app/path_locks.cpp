#include "app/path_locks.h"

#include <algorithm>
#include <utility>

namespace quiva {

PathLocks::Held::Held(Held&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), slots_(std::move(other.slots_)) {
  other.slots_.clear();
}

PathLocks::Held& PathLocks::Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    slots_ = std::move(other.slots_);
    other.slots_.clear();
  }
  return *this;
}

void PathLocks::Held::release() noexcept {
  if (owner_ == nullptr) return;
  // In the reverse order of locking; an entry nobody else uses leaves the map.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    (*it)->second.mutex.unlock();
    std::lock_guard guard(owner_->map_mutex_);
    if (--(*it)->second.users == 0) owner_->slots_.erase(*it);
  }
  slots_.clear();
  owner_ = nullptr;
}

PathLocks::Held PathLocks::lock(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  Held held;
  if (paths.empty()) return held;
  held.owner_ = this;
  held.slots_.reserve(paths.size());
  for (std::string& path : paths) {
    Slots::iterator slot;
    {
      std::lock_guard guard(map_mutex_);
      slot = slots_.try_emplace(std::move(path)).first;
      ++slot->second.users;
    }
    // The entry stays while users > 0: the iterator is valid outside the map's lock.
    slot->second.mutex.lock();
    held.slots_.push_back(slot);
  }
  return held;
}

std::size_t PathLocks::size() const {
  std::lock_guard guard(map_mutex_);
  return slots_.size();
}

}  // namespace quiva
