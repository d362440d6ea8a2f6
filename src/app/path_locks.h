// Per-file locks for the commands that write: a command holds the locks of the files it writes
// for the whole of its body, so that two edits of one file in place run one after the other and
// neither loses the other's change.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quiva {

class PathLocks {
  struct Slot {
    std::mutex mutex;
    std::size_t users = 0;  // holders and waiters
  };
  using Slots = std::map<std::string, Slot>;

 public:
  // Holds the locks of a set of paths until destroyed.
  class Held {
   public:
    Held() = default;
    Held(Held&& other) noexcept;
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { release(); }

   private:
    friend class PathLocks;
    void release() noexcept;

    PathLocks* owner_ = nullptr;
    std::vector<Slots::iterator> slots_;  // in locking order
  };

  PathLocks() = default;
  PathLocks(const PathLocks&) = delete;
  PathLocks& operator=(const PathLocks&) = delete;
  // Every Held must have been released.
  ~PathLocks() = default;

  // Blocks until the calling thread holds the lock of every path (compared as text: give them in
  // canonical form). The paths are locked in sorted order, each once, so that two callers that
  // lock overlapping sets never wait for each other in a cycle. No paths: nothing is locked.
  // A thread must not ask again for a path it holds.
  [[nodiscard]] Held lock(std::vector<std::string> paths);

  // The number of paths with a lock held or awaited; a path's entry goes when its last user
  // lets go.
  std::size_t size() const;

 private:
  mutable std::mutex map_mutex_;
  Slots slots_;
};

}  // namespace quiva
