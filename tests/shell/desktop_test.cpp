#include "shell/desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace quiva::shell {
namespace {

using namespace std::chrono_literals;

// Runs the default main context on this thread until `future` is ready (or a few seconds pass).
template <typename T>
bool iterate_until(std::future<T>& future) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (future.wait_for(0s) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void drain_main_context() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Without a window the calls fail, whether they come from a worker (through the main loop) or
// from the main thread itself (at once), and once the loop has ended nobody waits for it.
class GtkDesktopTest : public ::testing::Test {
 protected:
  void TearDown() override { drain_main_context(); }
  Shell shell_;
  GtkDesktop desktop_{shell_};
};

TEST_F(GtkDesktopTest, AWorkerGetsItsAnswerFromTheMainLoop) {
  auto printed = std::async(std::launch::async, [&] { return desktop_.print_file("/d/a.pdf"); });
  ASSERT_TRUE(iterate_until(printed));
  auto result = printed.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), "io");
  EXPECT_EQ(result.error().message(), "Nessuna finestra aperta: impossibile stampare /d/a.pdf");

  auto opened =
      std::async(std::launch::async, [&] { return desktop_.open_with_default_app("a.pdf"); });
  ASSERT_TRUE(iterate_until(opened));
  auto open_result = opened.get();
  ASSERT_FALSE(open_result);
  EXPECT_EQ(open_result.error().message(),
            "Impossibile aprire a.pdf: non è un percorso assoluto né un URL");
}

TEST_F(GtkDesktopTest, OnTheMainThreadTheWorkRunsAtOnce) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  auto result = desktop_.print_file("/d/a.pdf");
  g_main_context_release(nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Nessuna finestra aperta: impossibile stampare /d/a.pdf");
}

TEST_F(GtkDesktopTest, AfterTheLoopHasEndedCallsGiveUp) {
  // Nobody iterates the loop: the call waits until the desktop is closed.
  auto waiting = std::async(std::launch::async, [&] { return desktop_.print_file("/d/a.pdf"); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  desktop_.close();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get().error().message(),
            "Nessuna finestra aperta: impossibile stampare /d/a.pdf");
  auto later = std::async(std::launch::async,
                          [&] { return desktop_.open_with_default_app("https://example.org/"); });
  ASSERT_EQ(later.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(later.get().error().message(),
            "Nessuna finestra aperta: impossibile aprire https://example.org/");
}

// The file `path` holds once it exists (complete: the handler renames it into place).
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 600; ++i) {  // up to a minute on a loaded machine
    if (std::filesystem::exists(path)) return testing_support::read_file(path);
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

// Opening goes to the desktop's default handler (GIO): here a handler of this test, registered
// in private XDG folders for https links, folders and PDF files, that records its argument.
TEST_F(GtkDesktopTest, OpensLinksFoldersAndFilesWithTheDefaultHandler) {
  testing_support::ScratchDir dir;
  const std::string recorded = dir / "recorded";
  dir.write("data/applications/quiva-test-recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                std::string(QUIVA_PROCESS_FIXTURE) + " record " + recorded +
                " %u\nMimeType=x-scheme-handler/https;inode/directory;application/pdf;\n"
                "NoDisplay=true\n");
  dir.write("config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/https=quiva-test-recorder.desktop\n"
            "inode/directory=quiva-test-recorder.desktop\n"
            "application/pdf=quiva-test-recorder.desktop\n");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string pdf = dir.write("docs/a b.pdf", "%PDF-1.4\n%%EOF\n");

  struct Case {
    std::string target;
    std::string expected;  // what the handler gets (GIO hands local files over as paths)
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {dir / "docs", dir / "docs"},
      {pdf, pdf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::remove(recorded);
    auto opened =
        std::async(std::launch::async, [&] { return desktop_.open_with_default_app(c.target); });
    ASSERT_TRUE(iterate_until(opened));
    auto result = opened.get();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(wait_for_file(recorded), c.expected);
  }
}

}  // namespace
}  // namespace quiva::shell
