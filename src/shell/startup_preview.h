// The start-up document's first page as a PNG, rendered while the web process starts, so that
// the page can show it before the application's own script has loaded (the asset scheme serves
// it as kStartupPreviewPath). It is rendered once, at the scale the viewer renders a page at
// zoom 1 on a screen of ratio 1, and handed out once: the first request takes the bytes, and
// any later one gets none.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quiva::shell {

inline constexpr std::string_view kStartupPreviewPath = "/startup/first-page.png";
inline constexpr float kStartupPreviewScale = 1.5f;

class StartupPreview {
 public:
  // The PNG's bytes, or nothing: no start-up document, a render that failed, or an image that
  // an earlier request took.
  using Answer = std::function<void(std::optional<std::string> png)>;
  // Makes the PNG; nothing when it cannot.
  using Render = std::function<std::optional<std::string>()>;

  StartupPreview() = default;
  StartupPreview(const StartupPreview&) = delete;
  StartupPreview& operator=(const StartupPreview&) = delete;
  ~StartupPreview();

  // Runs `render` on a thread of its own. Only the first call starts anything.
  void begin(Render render);
  // Answers once: at once, on the caller's thread, when the image is known (or there is none);
  // otherwise from the render's thread as soon as it ends.
  void take(Answer answer);
  // Returns once the render's thread has ended (at once when there is none).
  void wait();

 private:
  void finish(std::optional<std::string> png);

  enum class State { Idle, Rendering, Done };
  std::mutex mutex_;
  State state_ = State::Idle;
  std::optional<std::string> png_;
  std::vector<Answer> waiting_;
  std::thread thread_;
};

}  // namespace quiva::shell
