#include "shell/startup_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quiva::shell {
namespace {

using namespace std::chrono_literals;

// A render that ends when the test lets it.
class HeldRender {
 public:
  StartupPreview::Render render(std::optional<std::string> result) {
    return [this, result] {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return go_; });
      return result;
    };
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    go_ = true;
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool go_ = false;
};

// The answers a request got, from whichever thread gave them.
struct Answers {
  std::mutex mutex;
  std::vector<std::optional<std::string>> got;
  StartupPreview::Answer answer() {
    return [this](std::optional<std::string> png) {
      std::lock_guard<std::mutex> lock(mutex);
      got.push_back(std::move(png));
    };
  }
  std::vector<std::optional<std::string>> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return got;
  }
};

TEST(StartupPreview, WithoutARenderEveryRequestIsAnsweredAtOnceWithNoImage) {
  StartupPreview preview;
  Answers answers;
  preview.take(answers.answer());
  preview.wait();
  EXPECT_EQ(answers.snapshot(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST(StartupPreview, ARequestDuringTheRenderIsAnsweredWhenItEndsAndTheImageGoesToOneRequestOnly) {
  StartupPreview preview;
  HeldRender held;
  preview.begin(held.render(std::string("PNG")));
  // A second start does not render again.
  preview.begin([]() -> std::optional<std::string> { throw std::logic_error("second render"); });
  Answers first, second, later;
  preview.take(first.answer());
  preview.take(second.answer());
  EXPECT_TRUE(first.snapshot().empty());
  EXPECT_TRUE(second.snapshot().empty());
  held.release();
  preview.wait();
  EXPECT_EQ(first.snapshot(), (std::vector<std::optional<std::string>>{std::string("PNG")}));
  EXPECT_EQ(second.snapshot(), (std::vector<std::optional<std::string>>{std::nullopt}));
  preview.take(later.answer());
  EXPECT_EQ(later.snapshot(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST(StartupPreview, ARequestAfterTheRenderGetsTheImageAtOnceThenItIsGone) {
  StartupPreview preview;
  preview.begin([] { return std::optional<std::string>("PNG"); });
  preview.wait();
  Answers first, again;
  preview.take(first.answer());
  preview.take(again.answer());
  EXPECT_EQ(first.snapshot(), (std::vector<std::optional<std::string>>{std::string("PNG")}));
  EXPECT_EQ(again.snapshot(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST(StartupPreview, AFailedOrThrowingRenderAnswersWithNoImage) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "fails");
    StartupPreview preview;
    HeldRender held;
    if (throws) {
      preview.begin([&held]() -> std::optional<std::string> {
        held.render(std::nullopt)();
        throw std::runtime_error("engine gone");
      });
    } else {
      preview.begin(held.render(std::nullopt));
    }
    Answers answers;
    preview.take(answers.answer());
    held.release();
    preview.wait();
    EXPECT_EQ(answers.snapshot(), (std::vector<std::optional<std::string>>{std::nullopt}));
  }
}

TEST(StartupPreview, AnAnswerMayAskAgainWithoutDeadlock) {
  StartupPreview preview;
  HeldRender held;
  preview.begin(held.render(std::string("PNG")));
  std::promise<std::optional<std::string>> inner;
  preview.take([&](std::optional<std::string>) {
    preview.take([&](std::optional<std::string> png) { inner.set_value(std::move(png)); });
  });
  held.release();
  auto done = inner.get_future();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), std::nullopt);
  preview.wait();
}

}  // namespace
}  // namespace quiva::shell
