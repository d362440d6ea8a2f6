#include "app/path_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace quiva {
namespace {

using namespace std::chrono_literals;

// Waits for `done`; a wait that never ends is a deadlock: the test program stops rather than hang
// the suite (the limit is far beyond what the work takes).
void expect_finishes(std::future<void>& done, const char* what) {
  if (done.wait_for(120s) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: %s\n", what);
    std::abort();
  }
  done.get();
}

// Each thread counts itself in while it holds its locks; two holders of one path at once show
// up as a count above one.
struct Exclusion {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  void hold() {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    inside.fetch_sub(1);
  }
};

TEST(PathLocks, TwoPathsInEitherOrderDoNotDeadlockAndExclude) {
  PathLocks locks;
  Exclusion shared;
  constexpr int kRounds = 5000;
  auto worker = [&](std::vector<std::string> paths) {
    return std::async(std::launch::async, [&locks, &shared, paths] {
      for (int i = 0; i < kRounds; ++i) {
        auto held = locks.lock(paths);
        shared.hold();
      }
    });
  };
  auto forward = worker({"/tmp/a.pdf", "/tmp/b.pdf"});
  auto backward = worker({"/tmp/b.pdf", "/tmp/a.pdf"});
  auto one = worker({"/tmp/b.pdf"});
  expect_finishes(forward, "a then b");
  expect_finishes(backward, "b then a");
  expect_finishes(one, "b alone");
  EXPECT_FALSE(shared.overlapped) << "two holders of /tmp/b.pdf at once";
  EXPECT_EQ(locks.size(), 0u) << "every entry goes with its last user";
}

TEST(PathLocks, DistinctPathsDoNotSerialise) {
  PathLocks locks;
  auto held = locks.lock({"/tmp/a.pdf"});
  EXPECT_EQ(locks.size(), 1u);
  // While /tmp/a.pdf is held here, another thread takes /tmp/b.pdf and lets it go: it would wait
  // for ever if the locks were one.
  auto other = std::async(std::launch::async, [&locks] {
    auto b = locks.lock({"/tmp/b.pdf"});
    EXPECT_EQ(locks.size(), 2u);
  });
  expect_finishes(other, "b while a is held");
  EXPECT_EQ(locks.size(), 1u);
  held = {};
  EXPECT_EQ(locks.size(), 0u);
}

TEST(PathLocks, RepeatedPathIsLockedOnceAndEmptySetLocksNothing) {
  PathLocks locks;
  {
    auto held =
        locks.lock({"/tmp/a.pdf", "/tmp/a.pdf"});  // would deadlock on itself if locked twice
    EXPECT_EQ(locks.size(), 1u);
    auto none = locks.lock({});
    EXPECT_EQ(locks.size(), 1u);
    PathLocks::Held moved = std::move(held);
    EXPECT_EQ(locks.size(), 1u) << "moving keeps the lock";
  }
  EXPECT_EQ(locks.size(), 0u);
  auto again = locks.lock({"/tmp/a.pdf"});  // free again once released
  EXPECT_EQ(locks.size(), 1u);
}

}  // namespace
}  // namespace quiva
