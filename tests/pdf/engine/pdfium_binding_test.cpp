#include "pdf/engine/pdfium.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "pdf/engine/binding_test_support.h"

namespace quiva {
namespace {

using namespace std::chrono_literals;
using testing_support::ProbeSandbox;
using testing_support::RunResult;

TEST(ReentrantMutex, OwnerTakesItThreeTimesAndAnotherThreadWaitsForTheThirdRelease) {
  ReentrantMutex mutex;
  mutex.lock();
  mutex.lock();
  mutex.lock();

  std::atomic<bool> other_has_it{false};
  std::thread other([&] {
    mutex.lock();
    other_has_it = true;
    mutex.unlock();
  });

  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other_has_it) << "taken while the owner holds three levels";
  mutex.unlock();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other_has_it) << "taken after the first of three releases";
  mutex.unlock();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other_has_it) << "taken after the second of three releases";
  mutex.unlock();
  other.join();
  EXPECT_TRUE(other_has_it);

  // Free again: this thread takes it at once.
  mutex.lock();
  mutex.unlock();
}

TEST(ReentrantMutexDeathTest, CountOverflowIsFatal) {
  EXPECT_DEATH(
      {
        BasicReentrantMutex<std::uint8_t> mutex;
        for (int i = 0; i < 256; ++i) mutex.lock();
      },
      "ReentrantMutex lock count overflow");
}

TEST(PdfiumPool, InstancesAreLimitedByTheSettingAndTheAddressSpace) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::uint64_t reservation = 4 * kGiB + (96u << 20);
  struct Case {
    std::size_t wanted;
    std::uint64_t limit, used;
    std::size_t expected;
  } cases[] = {
      {4, 0, 0, 4},                          // no limit
      {0, 0, 0, 1},                          // at least one
      {4, 64 * kGiB, kGiB, 4},               // room for all
      {4, 2 * reservation + kGiB, kGiB, 2},  // room for two
      {4, kGiB, 512u << 20, 1},              // none fits: the first is still made
      {4, kGiB, 2 * kGiB, 1},                // already past the limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdfium_detail::instances_that_fit(c.wanted, c.limit, c.used, reservation), c.expected)
        << c.wanted << " " << c.limit << " " << c.used;
  }
  struct Setting {
    const char* text;
    std::size_t expected;
  } settings[] = {{nullptr, 3}, {"", 3},   {"1", 1},  {"16", 16}, {"17", 3},
                  {"0", 3},     {"-2", 3}, {"2x", 3}, {" 2", 2},  {"99999999999999999999", 3}};
  for (const Setting& s : settings) {
    EXPECT_EQ(pdfium_detail::parse_instance_setting(s.text, 3), s.expected)
        << (s.text ? s.text : "(unset)");
  }
}

TEST(PdfiumCandidates, RegisteredFoldersThenExecutableFolderThenBareName) {
  struct Case {
    const char* name;
    std::vector<std::string> registered;
    std::optional<std::string> exe_dir;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing registered: the executable's folder first",
       {},
       "/opt/quiva",
       {"/opt/quiva/libpdfium.so", "libpdfium.so"}},
      {"registered folders in their order",
       {"/res", "/more/res/"},
       "/opt/quiva",
       {"/res/libpdfium.so", "/more/res/libpdfium.so", "/opt/quiva/libpdfium.so", "libpdfium.so"}},
      {"executable path unknown", {"/res"}, std::nullopt, {"/res/libpdfium.so", "libpdfium.so"}},
      {"relative and empty folders are not searched",
       {"", "res", "./lib", "/abs"},
       std::nullopt,
       {"/abs/libpdfium.so", "libpdfium.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdfium_detail::candidate_paths(c.registered, c.exe_dir), c.expected);
  }
}

// The search itself, in a fresh probe process each time.
class PdfiumSearch : public ::testing::Test {
 protected:
  ProbeSandbox box;

  std::string bound(const std::string& library, int id, int init = 1) const {
    return "bound " + library + " id=" + std::to_string(id) + " init=" + std::to_string(init);
  }
};

TEST_F(PdfiumSearch, IncompleteLibraryInRegisteredFolderIsSkippedForCompleteOneBesideExecutable) {
  box.place("libfake_pdfium_incomplete.so", "res");
  const std::string beside = box.place("libfake_pdfium_one.so", "app");
  const RunResult run = box.run({"register", box.dir().str("res"), "bind"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"registered", bound(beside, 1)}));
}

TEST_F(PdfiumSearch, RegisteredFolderComesBeforeExecutableFolder) {
  const std::string res = box.place("libfake_pdfium_two.so", "res");
  box.place("libfake_pdfium_one.so", "app");
  const RunResult run =
      box.run({"register", box.dir().str("empty") + "," + box.dir().str("res"), "bind"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"registered", bound(res, 2)}));
}

TEST_F(PdfiumSearch, WithNothingRegisteredExecutableFolderComesFirst) {
  const std::string beside = box.place("libfake_pdfium_one.so", "app");
  box.place("libfake_pdfium_two.so", "sys");
  const RunResult run = box.run({"bind"}, {{"LD_LIBRARY_PATH", box.dir().str("sys")}});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{bound(beside, 1)}));
}

TEST_F(PdfiumSearch, RegisteringTwiceKeepsTheFirstList) {
  box.make_empty("first");
  box.place("libfake_pdfium_two.so", "second");
  const std::string beside = box.place("libfake_pdfium_one.so", "app");
  const RunResult run =
      box.run({"register", box.dir().str("first"), "register", box.dir().str("second"), "bind"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"registered", "registered", bound(beside, 1)}));
}

TEST_F(PdfiumSearch, BareNameFallsBackToTheDynamicLinkerSearch) {
  const std::string sys = box.place("libfake_pdfium_two.so", "sys");
  const RunResult run = box.run({"bind"}, {{"LD_LIBRARY_PATH", box.dir().str("sys")}});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{bound(sys, 2)}));
}

TEST_F(PdfiumSearch, WorkingDirectoryIsNotSearched) {
  box.place("libfake_pdfium_one.so", "start");
  box.set_cwd(box.dir().str("start"));
  const RunResult run = box.run({"bind"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"unavailable"}));
}

TEST_F(PdfiumSearch, BindsAndInitialisesOnceForTheProcess) {
  const std::string beside = box.place("libfake_pdfium_one.so", "app");
  const RunResult run = box.run({"bind", "bind", "lock-free"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{bound(beside, 1), bound(beside, 1), "free"}));
}

TEST_F(PdfiumSearch, FailedBindingIsFinalAndLeavesTheLockFree) {
  const std::string later = (box.app() / "libpdfium.so").string();
  const RunResult run =
      box.run({"bind", "lock-free", "copy", testing_support::support_file("libfake_pdfium_one.so"),
               later, "bind"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"unavailable", "free", "copied", "unavailable"}));
}

}  // namespace
}  // namespace quiva
