#include "shell/startup_preview.h"

#include <exception>
#include <utility>

namespace quiva::shell {

StartupPreview::~StartupPreview() { wait(); }

void StartupPreview::begin(Render render) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::Idle) return;
  state_ = State::Rendering;
  thread_ = std::thread([this, render = std::move(render)] {
    std::optional<std::string> png;
    try {
      png = render();
    } catch (const std::exception&) {
      png.reset();  // no preview: the page then starts as it would without one
    }
    finish(std::move(png));
  });
}

void StartupPreview::finish(std::optional<std::string> png) {
  std::vector<Answer> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::Done;
    waiting.swap(waiting_);
    if (waiting.empty()) {
      png_ = std::move(png);
      return;
    }
  }
  // Answered outside the lock: an answer may ask again.
  waiting.front()(std::move(png));
  for (std::size_t i = 1; i < waiting.size(); ++i) waiting[i](std::nullopt);
}

void StartupPreview::take(Answer answer) {
  std::optional<std::string> png;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::Rendering) {
      waiting_.push_back(std::move(answer));
      return;
    }
    png = std::exchange(png_, std::nullopt);
  }
  answer(std::move(png));
}

void StartupPreview::wait() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

}  // namespace quiva::shell
