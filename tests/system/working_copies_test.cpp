#include "system/working_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/path_policy.h"
#include "support/test_support.h"

namespace quiva::system {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvOverride;
using testing_support::ScratchDir;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

void touch(const fs::path& p) { std::ofstream(p) << "%PDF-1.4\n"; }

TEST(WorkingCopyFolder, IsAPrivateFolderOfThisRunInTheCache) {
  ScratchDir scratch;
  EnvOverride home("HOME", scratch.path().string());
  EnvOverride cache("XDG_CACHE_HOME", (scratch.path() / "cache").string());
  // An earlier, wider folder is narrowed.
  const fs::path base = scratch.path() / "cache" / "com.bremtal.quiva" / "working";
  fs::create_directories(base);
  ::chmod(base.c_str(), 0755);

  auto folder = working_copy_folder();
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_EQ(fs::path(*folder), base / std::to_string(::getpid()));
  EXPECT_EQ(mode_of(base), 0700u);
  EXPECT_EQ(mode_of(*folder), 0700u);
  EXPECT_TRUE(check_write_path(*folder + "/quiva-ai-x-1.pdf"));

  // A copy made in this run survives the next request.
  touch(fs::path(*folder) / "quiva-ai-x-1.pdf");
  ASSERT_TRUE(working_copy_folder());
  EXPECT_TRUE(fs::exists(fs::path(*folder) / "quiva-ai-x-1.pdf"));
}

TEST(WorkingCopyFolder, RemovesOnlyTheFoldersOfEndedRuns) {
  ScratchDir scratch;
  const fs::path base = scratch.path() / "working";
  ASSERT_TRUE(prepare_working_copy_folder(base));
  // 999999999 is above any process id the kernel hands out; the parent is alive.
  const fs::path ended = base / "999999999";
  const fs::path alive = base / std::to_string(::getppid());
  const fs::path other = base / "notes";
  for (const auto& f : {ended, alive, other}) {
    fs::create_directories(f);
    touch(f / "quiva-ai-a-5.pdf");
  }
  touch(base / "12345.txt");

  ASSERT_TRUE(prepare_working_copy_folder(base));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(alive / "quiva-ai-a-5.pdf"));
  EXPECT_TRUE(fs::exists(other / "quiva-ai-a-5.pdf"));
  EXPECT_TRUE(fs::exists(base / "12345.txt"));
}

TEST(WorkingCopyFolder, RefusesALinkOrAProtectedZoneAndMakesNothingThere) {
  ScratchDir scratch;
  EnvOverride home("HOME", scratch.path().string());
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, scratch.path() / "link");
  auto linked = prepare_working_copy_folder(scratch.path() / "link");
  ASSERT_FALSE(linked);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  fs::create_directories(scratch.path() / ".ssh");
  auto zoned = prepare_working_copy_folder(scratch.path() / ".ssh" / "working");
  ASSERT_FALSE(zoned);
  EXPECT_EQ(zoned.error().message().rfind(kWriteDeniedPrefix, 0), 0u) << zoned.error().message();
  EXPECT_FALSE(fs::exists(scratch.path() / ".ssh" / "working"));
}

}  // namespace
}  // namespace quiva::system
