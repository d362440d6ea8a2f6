#include "system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace quiva {
namespace {

using namespace std::chrono_literals;
using testing_support::ScratchDir;

const std::string kFixture = QUIVA_PROCESS_FIXTURE;

ProcessSpec fixture(std::vector<std::string> args) {
  ProcessSpec spec;
  spec.program = kFixture;
  spec.args = std::move(args);
  return spec;
}

ProcessOutcome run_ok(const ProcessSpec& spec) {
  auto outcome = run_process(spec);
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message());
  return outcome ? *outcome : ProcessOutcome{};
}

// Whether `pid` is gone (no process, or only a zombie left for someone else to reap).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool wait_until_gone(pid_t pid) {
  for (int i = 0; i < 600; ++i) {  // up to a minute on a loaded machine
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(RunProcess, PassesArgvVerbatimWithNullStdinAndOnlyTheStandardDescriptors) {
  ScratchDir dir;
  const std::string marker = dir / "made-by-a-shell";
  auto args = run_ok(fixture({"args", "two words", "$(touch " + marker + ")", "", "a;b|c"}));
  EXPECT_TRUE(args.succeeded());
  EXPECT_EQ(args.stdout_text, "two words\n$(touch " + marker + ")\n\na;b|c\n");
  EXPECT_FALSE(std::filesystem::exists(marker));

  EXPECT_EQ(run_ok(fixture({"stdin"})).stdout_text, "0");
  // The runner's pipes and the pidfd never reach the child; neither does a descriptor the
  // application opened without O_CLOEXEC.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  EXPECT_EQ(run_ok(fixture({"fds"})).stdout_text, "0\n1\n2\n");
  ::close(leaked);
}

TEST(RunProcess, SetsEnvironmentAndWorkingFolder) {
  ScratchDir dir;
  ::setenv("QUIVA_RUNNER_INHERITED", "from parent", 1);
  auto inherited = fixture({"env", "QUIVA_RUNNER_INHERITED"});
  EXPECT_EQ(run_ok(inherited).stdout_text, "from parent");

  inherited.env = {{"QUIVA_RUNNER_INHERITED", "over it"}};
  EXPECT_EQ(run_ok(inherited).stdout_text, "over it");

  auto pwd = fixture({"pwd"});
  pwd.working_dir = dir.str();
  EXPECT_EQ(run_ok(pwd).stdout_text, dir.str());

  auto bad = fixture({"env", "X"});
  bad.env = {{"A=B", "c"}};
  EXPECT_FALSE(run_process(bad).has_value());
  ::unsetenv("QUIVA_RUNNER_INHERITED");
}

TEST(RunProcess, ReportsExitCodesAndSignalsAsOutcomes) {
  auto exit3 = run_ok(fixture({"exit", "3"}));
  EXPECT_EQ(exit3.exit_code, 3);
  EXPECT_EQ(exit3.signal, 0);
  EXPECT_EQ(exit3.stderr_text, "bye");
  EXPECT_FALSE(exit3.succeeded());

  // The test's own SIGUSR1 disposition must not reach the child.
  auto previous = ::signal(SIGUSR1, SIG_IGN);
  auto died = run_ok(fixture({"die-signal"}));
  ::signal(SIGUSR1, previous);
  EXPECT_EQ(died.signal, SIGUSR1);
  EXPECT_EQ(died.exit_code, -1);
  EXPECT_FALSE(died.succeeded());
}

TEST(RunProcess, ReadsBothStreamsTogetherAndCapsWhatItKeeps) {
  // 4 MiB on each stream, far more than a pipe holds: reading one stream to its end first
  // would hang.
  auto spec = fixture({"flood", std::to_string(4 << 20)});
  spec.timeout = 120s;
  auto whole = run_ok(spec);
  EXPECT_TRUE(whole.succeeded());
  EXPECT_EQ(whole.stdout_text.size(), 4u << 20);
  EXPECT_EQ(whole.stderr_text.size(), 4u << 20);
  EXPECT_FALSE(whole.stderr_truncated);

  spec.max_output_bytes = 1000;
  auto capped = run_ok(spec);
  EXPECT_TRUE(capped.succeeded());
  EXPECT_EQ(capped.stdout_text.size(), 1000u);
  EXPECT_EQ(capped.stderr_text.size(), 1000u);
  EXPECT_TRUE(capped.stdout_truncated);
  EXPECT_TRUE(capped.stderr_truncated);
}

TEST(RunProcess, DeliversLinesAsTheyArriveWithoutTheirEnds) {
  auto spec = fixture({"json-lines", "4", "60"});
  std::vector<std::string> lines;
  spec.on_stdout_line = [&](std::string_view line) {
    lines.emplace_back(line);
    return LineAction::Continue;
  };
  auto outcome = run_ok(spec);
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_TRUE(outcome.stdout_text.empty());
  const std::vector<std::string> expected = {
      R"({"progress":{"current_page":1,"total_pages":4}})",
      R"({"progress":{"current_page":2,"total_pages":4}})",
      R"({"progress":{"current_page":3,"total_pages":4}})",
      R"({"progress":{"current_page":4,"total_pages":4}})",
      R"({"success":true})",
  };
  EXPECT_EQ(lines, expected);
}

TEST(RunProcess, StopFromTheLineCallbackTerminatesTheChild) {
  auto spec = fixture({"never-end"});
  spec.timeout = 60s;
  int calls = 0;
  spec.on_stdout_line = [&](std::string_view line) {
    ++calls;
    EXPECT_EQ(line, "ready");
    return LineAction::Stop;
  };
  auto outcome = run_ok(spec);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.signal, SIGTERM);
}

TEST(RunProcess, TimeOutAndCancelTerminateWithSigtermThenSigkill) {
  struct Case {
    const char* name;
    const char* mode;
    bool cancel;
    int signal;
  };
  const Case cases[] = {
      {"time-out, child obeys SIGTERM", "never-end", false, SIGTERM},
      {"time-out, child ignores SIGTERM", "ignore-term", false, SIGKILL},
      {"cancel, child obeys SIGTERM", "never-end", true, SIGTERM},
      {"cancel, child ignores SIGTERM", "ignore-term", true, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spec = fixture({c.mode});
    spec.term_grace = 300ms;
    bool ready = false;
    spec.on_stdout_line = [&](std::string_view) {
      ready = true;
      return LineAction::Continue;
    };
    if (c.cancel) {
      spec.timeout = 120s;
      spec.should_cancel = [&] { return ready; };
    } else {
      spec.timeout = 500ms;
    }
    auto outcome = run_ok(spec);
    EXPECT_EQ(outcome.timed_out, !c.cancel);
    EXPECT_EQ(outcome.cancelled, c.cancel);
    // SIGTERM may reach "ignore-term" before it ignores it, when it has not printed yet.
    if (ready) EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_FALSE(outcome.succeeded());
  }
}

TEST(RunProcess, WaitsForTheChildNotForTheEndOfItsOutput) {
  auto outcome = run_ok(fixture({"close-and-wait", "300"}));
  EXPECT_EQ(outcome.exit_code, 3);
}

TEST(RunProcess, ReapsTheChildWhenACallbackThrows) {
  auto spec = fixture({"pid-forever"});
  pid_t child = 0;
  spec.on_stdout_line = [&](std::string_view line) -> LineAction {
    child = std::stoi(std::string(line));
    throw std::runtime_error("listener failed");
  };
  EXPECT_THROW((void)run_process(spec), std::runtime_error);
  ASSERT_GT(child, 0);
  // Reaped by us: waitpid finds no such child any more.
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunProcess, TheChildDiesWithTheProcessThatStartedIt) {
  // Orphans come to this test process, so that it can see the grandchild end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto spec = fixture({"spawn", kFixture});
  spec.timeout = 120s;
  pid_t grandchild = 0;
  spec.on_stdout_line = [&](std::string_view line) {
    std::istringstream in{std::string(line)};
    pid_t spawner = 0;
    in >> spawner >> grandchild;
    ::kill(spawner, SIGKILL);
    return LineAction::Continue;
  };
  auto outcome = run_ok(spec);
  EXPECT_EQ(outcome.signal, SIGKILL);
  EXPECT_FALSE(outcome.timed_out);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(wait_until_gone(grandchild));
  int status = 0;
  ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(RunProcess, RefusesProgramsItCannotStart) {
  ScratchDir dir;
  const std::string plain = dir.write("not-executable", "data");
  struct Case {
    std::string program;
    AppError::Variant variant;
    std::string message_part;
  };
  const Case cases[] = {
      {"", AppError::Variant::FileNotFound, "Programma non trovato"},
      {"relative/prog", AppError::Variant::FileNotFound, "Programma non trovato"},
      {"quiva-no-such-program-anywhere", AppError::Variant::FileNotFound,
       "Programma non trovato: quiva-no-such-program-anywhere"},
      {dir / "missing", AppError::Variant::Io, "(os error 2)"},
      {plain, AppError::Variant::Io, "(os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ProcessSpec spec;
    spec.program = c.program;
    auto outcome = run_process(spec);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().variant(), c.variant);
    EXPECT_NE(outcome.error().message().find(c.message_part), std::string::npos)
        << outcome.error().message();
  }
}

TEST(FindInPath, TakesTheFirstExecutableFileAndSkipsRelativeEntries) {
  ScratchDir dir;
  const auto a = dir.make_dir("a"), b = dir.make_dir("b"), c = dir.make_dir("c");
  dir.write("a/tool", "not executable");
  std::filesystem::create_directory(b / "tool");  // a folder is no program
  std::filesystem::copy_file(kFixture, c / "tool");
  std::filesystem::copy_file(kFixture, dir.path() / "tool");

  const std::string path_value = a.string() + "::" + b.string() + ":.:" + c.string();
  EXPECT_EQ(find_in_path("tool", path_value), (c / "tool").string());

  // Relative entries never count, even when the current folder holds the program.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(find_in_path("tool", ".:a:"), std::nullopt);
  std::filesystem::current_path(previous);

  EXPECT_EQ(find_in_path("c/tool", dir.str()), std::nullopt);
  EXPECT_EQ(find_in_path("", c.string()), std::nullopt);
  EXPECT_EQ(find_in_path("missing", c.string()), std::nullopt);

  // run_process looks a bare name up in PATH.
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", c.c_str(), 1);
  ProcessSpec spec;
  spec.program = "tool";
  spec.args = {"args", "found"};
  auto outcome = run_process(spec);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->stdout_text, "found\n");
}

}  // namespace
}  // namespace quiva
