#include "core/ordered_jobs.h"

#include <algorithm>
#include <utility>

namespace quiva {

OrderedJobs::OrderedJobs(std::size_t count, std::size_t threads,
                         std::function<void(std::size_t)> job)
    : job_(std::move(job)), count_(count), done_(count, false) {
  threads = std::min(threads, count);
  inline_ = threads <= 1;
  if (inline_) return;
  threads_.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

OrderedJobs::~OrderedJobs() {
  stop();
  for (std::thread& t : threads_) t.join();
}

void OrderedJobs::work() {
  for (;;) {
    std::size_t i = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || next_ >= count_) return;
      i = next_++;
    }
    job_(i);
    {
      std::lock_guard lock(mutex_);
      done_[i] = true;
    }
    done_changed_.notify_all();
  }
}

bool OrderedJobs::wait(std::size_t i) {
  if (i >= count_) return false;
  std::unique_lock lock(mutex_);
  if (inline_) {
    if (done_[i]) return true;
    // One thread: the jobs up to i run here, in order.
    while (!stopped_ && next_ <= i) {
      const std::size_t n = next_++;
      lock.unlock();
      job_(n);
      lock.lock();
      done_[n] = true;
    }
    return done_[i];
  }
  // A job that has started always finishes; one not started runs only while not stopped.
  done_changed_.wait(lock, [&] { return done_[i] || (stopped_ && i >= next_); });
  return done_[i];
}

void OrderedJobs::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  done_changed_.notify_all();
}

}  // namespace quiva
