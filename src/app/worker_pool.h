// A fixed set of worker threads that run queued tasks in the order they were queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quiva {

class WorkerPool {
 public:
  // Starts `threads` workers (at least one).
  explicit WorkerPool(std::size_t threads);
  // Runs every task still queued, then joins the workers.
  ~WorkerPool();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task. A task must not throw: an exception that escapes one is swallowed so that
  // the worker survives.
  void post(std::function<void()> task);

  std::size_t size() const { return workers_.size(); }

  // The number of workers the command pool starts: one per hardware thread, at least two.
  static std::size_t default_size();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quiva
