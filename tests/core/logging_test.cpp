#include "core/logging.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

namespace quiva {
namespace {

// Runs body in a child process with the given NO_COLOR and gives what it wrote to stdout.
std::string stdout_of_child(std::optional<std::string> no_color,
                            const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    if (no_color) {
      ::setenv("NO_COLOR", no_color->c_str(), 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    body();
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_sample_records() {
  log_target("quiva_desktop_lib").info("dropped: written before the install");
  // Environment variables that other logging set-ups read change nothing here.
  ::setenv("SPDLOG_LEVEL", "trace", 1);
  ::setenv("RUST_LOG", "trace", 1);
  install_logging();
  log_target("quiva_desktop_lib").info("Quiva desktop starting");
  log_target("quiva::pdfium").debug("dropped: debug record");
  log_target("quiva::pdfium").trace("dropped: trace record");
  log_target("quiva::deeplink").warn("deep link refused");
  log_target("quiva_desktop_lib::pdf::text").error("text failed");
  log_target("hyper::client").info("dropped: another library");
  log_target("qui").error("dropped: not the quiva prefix");
  log_target("Quiva").error("dropped: the prefix is case-sensitive");
  spdlog::info("dropped: the default logger");
  spdlog::error("dropped: the default logger");
}

TEST(Logging, FilterPassesInfoToErrorOfQuivaTargetsOnly) {
  struct Case {
    const char* target;
    spdlog::level::level_enum level;
    bool passes;
  };
  const Case cases[] = {
      {"quiva", spdlog::level::info, true},
      {"quiva::pdfium", spdlog::level::warn, true},
      {"quiva_desktop_lib::pdf::text", spdlog::level::err, true},
      {"quivax", spdlog::level::info, true},  // a plain text prefix
      {"quiva::pdfium", spdlog::level::debug, false},
      {"quiva::pdfium", spdlog::level::trace, false},
      {"quiva", spdlog::level::off, false},
      {"qui", spdlog::level::info, false},
      {"tao", spdlog::level::err, false},
      {"", spdlog::level::info, false},
      {"my_quiva", spdlog::level::info, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " +
                 std::string(spdlog::level::to_string_view(c.level).data()));
    EXPECT_EQ(log_record_passes(c.target, c.level), c.passes);
  }
}

TEST(Logging, OneLinePerPassingRecordWithTimeLevelTargetAndMessage) {
  const std::string out = stdout_of_child("1", write_sample_records);
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 3u) << out;
  EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;

  const std::string expected_tails[] = {
      "] [quiva_desktop_lib] [info] Quiva desktop starting",
      "] [quiva::deeplink] [warning] deep link refused",
      "] [quiva_desktop_lib::pdf::text] [error] text failed",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // "[2026-12-15 03:50:00.123] ..."
    ASSERT_GE(lines[i].size(), 26u);
    EXPECT_EQ(lines[i][0], '[');
    EXPECT_EQ(lines[i][5], '-');
    EXPECT_EQ(lines[i][11], ' ');
    EXPECT_EQ(lines[i].substr(lines[i].size() - expected_tails[i].size()), expected_tails[i]);
  }
}

TEST(Logging, ColouredUnlessNoColorIsNonEmpty) {
  auto one_record = [] {
    install_logging();
    log_target("quiva::deeplink").warn("w");
  };
  EXPECT_EQ(stdout_of_child("1", one_record).find('\x1b'), std::string::npos);
  EXPECT_NE(stdout_of_child("", one_record).find("\x1b["), std::string::npos);
  const std::string unset = stdout_of_child(std::nullopt, one_record);
  EXPECT_NE(unset.find("\x1b["), std::string::npos);
  EXPECT_NE(unset.find("] w"), std::string::npos) << unset;
}

TEST(LoggingDeathTest, SecondInstallIsFatal) {
  EXPECT_EXIT(
      {
        install_logging();
        install_logging();
      },
      ::testing::ExitedWithCode(101), "Unable to install global subscriber");
}

TEST(Logging, SameTargetGivesTheSameLoggerFromAnyThread) {
  std::vector<spdlog::logger*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &log_target("quiva::threads"); });
  }
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen.front());
  EXPECT_EQ(seen.front()->name(), "quiva::threads");
  EXPECT_NE(&log_target("quiva::other"), seen.front());
}

}  // namespace
}  // namespace quiva
