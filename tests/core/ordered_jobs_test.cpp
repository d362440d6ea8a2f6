#include "core/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quiva {
namespace {

using namespace std::chrono_literals;

TEST(OrderedJobs, EveryJobRunsOnceAndIsTakenBackInOrder) {
  for (const std::size_t threads : {1u, 2u, 4u, 16u}) {
    SCOPED_TRACE(threads);
    constexpr std::size_t kCount = 40;
    std::vector<int> slots(kCount, 0);
    std::vector<std::atomic<int>> runs(kCount);
    OrderedJobs jobs(kCount, threads, [&](std::size_t i) {
      // Later jobs are quicker, so they tend to finish first.
      std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 50));
      slots[i] = static_cast<int>(i) + 1;
      ++runs[i];
    });
    for (std::size_t i = 0; i < kCount; ++i) {
      ASSERT_TRUE(jobs.wait(i));
      EXPECT_EQ(slots[i], static_cast<int>(i) + 1);
    }
    EXPECT_FALSE(jobs.wait(kCount));
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }
}

TEST(OrderedJobs, OneThreadIsAPlainLoopOnTheCaller) {
  const std::thread::id me = std::this_thread::get_id();
  std::vector<std::size_t> ran;
  OrderedJobs jobs(5, 1, [&](std::size_t i) {
    EXPECT_EQ(std::this_thread::get_id(), me);
    ran.push_back(i);
  });
  EXPECT_TRUE(ran.empty());  // nothing before it is asked for
  ASSERT_TRUE(jobs.wait(1));
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1}));
  jobs.stop();
  EXPECT_TRUE(jobs.wait(0));
  EXPECT_FALSE(jobs.wait(2));
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1}));
}

TEST(OrderedJobs, JobsRunSideBySideAndStopLetsNoNewOneStart) {
  // Four jobs that each wait until all four have started: only threads of their own get there.
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool released = false;  // the later jobs hold their threads until the test has stopped
  std::atomic<int> ran{0};
  bool all_met = true;
  {
    OrderedJobs jobs(100, 4, [&](std::size_t i) {
      ++ran;
      std::unique_lock lock(mutex);
      if (i >= 4) {
        changed.wait_for(lock, 60s, [&] { return released; });
        return;
      }
      ++started;
      changed.notify_all();
      if (!changed.wait_for(lock, 60s, [&] { return started == 4; })) all_met = false;
    });
    ASSERT_TRUE(jobs.wait(3));
    EXPECT_TRUE(all_met);
    jobs.stop();
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // A job that started finishes; one that did not start is not run.
    EXPECT_FALSE(jobs.wait(99));
  }
  // The first four and at most one more per thread.
  EXPECT_GE(ran.load(), 4);
  EXPECT_LE(ran.load(), 8);
}

}  // namespace
}  // namespace quiva
