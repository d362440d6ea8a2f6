// The tests' file and program helper (support/test_files.h), in the one test program that
// links no project library, like the helper itself: what a run captures, the environment and
// folder it gets, and the time limit.
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quiva::testing_support;

TEST(TestFiles, WritesAndReadsBytesAndCleansUp) {
  std::filesystem::path kept;
  {
    ScratchDir dir;
    kept = dir.path();
    const std::string bytes("a\0b\r\n\xFF", 6);
    const std::string file = dir.write("deep/er/f.bin", bytes);
    EXPECT_EQ(read_file(file), bytes);
    write_file(file, "short");
    EXPECT_EQ(read_file(file), "short");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"deep"});
    EXPECT_EQ(read_file(dir / "missing"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestFiles, RunCapturesExitCodeAndEachOutputWhereAsked) {
  const std::string script = "echo out1; echo err >&2; echo out2; exit 3";
  struct Case {
    Stderr to;
    std::string output, errors;
  };
  const Case cases[] = {
      {Stderr::kSeparate, "out1\nout2\n", "err\n"},
      {Stderr::kMerged, "out1\nerr\nout2\n", ""},
      {Stderr::kDiscarded, "out1\nout2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.to));
    const RunResult r = run_shell(script, {.stderr_to = c.to});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.lines.front(), "out1");
  }
  EXPECT_EQ(run_program("/nonexistent/program", {}).status, 127);
  EXPECT_TRUE(have_tool("sh"));
  EXPECT_FALSE(have_tool("no-such-tool-anywhere"));
}

TEST(TestFiles, RunGetsItsEnvironmentFolderAndArguments) {
  ::setenv("QUIVA_TEST_FILES_GONE", "here", 1);
  ScratchDir dir;
  const RunResult r = run_program(
      "/bin/sh",
      {"-c", "pwd; echo \"[$QUIVA_TEST_FILES_SET][${QUIVA_TEST_FILES_GONE-unset}]$0\"", "it's"},
      {.env = {{"QUIVA_TEST_FILES_SET", "a b"}, {"QUIVA_TEST_FILES_GONE", ""}}, .cwd = dir.str()});
  ::unsetenv("QUIVA_TEST_FILES_GONE");
  ASSERT_TRUE(r.ok()) << r.errors;
  EXPECT_EQ(r.lines, (std::vector<std::string>{dir.str(), "[a b][unset]it's"}));
  EXPECT_EQ(run_shell("cat").output, "") << "the standard input is empty";
  EXPECT_EQ(run_shell("echo " + quote("it's $HOME")).output, "it's $HOME\n");
}

TEST(TestFiles, RunStopsAChildPastItsTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult r =
      run_shell("echo started; exec sleep 30", {.timeout = std::chrono::milliseconds(300)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.output, "started\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
