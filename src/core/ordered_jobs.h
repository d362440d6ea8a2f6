// Numbered jobs run side by side on a few threads and taken back in their order.
//
// OrderedJobs(count, threads, job) runs job(0) .. job(count - 1), each once, on up to `threads`
// threads of its own, lowest number first. The owner calls wait(i) for i = 0, 1, ... in turn,
// and reads what job i left in a slot of its own once wait(i) has returned (the wait orders the
// job's writes before the owner's reads). With one thread (or one job) nothing runs on its own:
// wait(i) runs job i on the calling thread, so the work is exactly a plain loop.
//
// stop() lets no further job start; the ones running finish. The destructor stops and waits for
// them, so the jobs may use what the owner holds on its stack.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quiva {

class OrderedJobs {
 public:
  OrderedJobs(std::size_t count, std::size_t threads, std::function<void(std::size_t)> job);
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;
  ~OrderedJobs();

  // Blocks until job i has run; false when it will not run (stopped before it started, or i is
  // not below the count).
  bool wait(std::size_t i);

  void stop();

 private:
  void work();

  std::function<void(std::size_t)> job_;
  std::size_t count_;
  bool inline_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quiva
