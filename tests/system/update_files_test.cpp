#include "system/update_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_files.h"

namespace quiva::system {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchDir;

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned mode = 0100644;  // the Unix mode kept in the entry's external attributes
};

using Archive = std::pair<std::string, std::vector<ZipEntry>>;

// Zip archives made by Python's zipfile (one run for all), entries in the given order.
void make_zips(const std::vector<Archive>& archives) {
  nlohmann::json all = nlohmann::json::array();
  for (const auto& [path, entries] : archives) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : entries) list.push_back({e.name, e.data, e.mode});
    all.push_back({path, list});
  }
  const auto r = run_program("python3", {"-c", R"(
import json, sys, warnings, zipfile
warnings.simplefilter("ignore")
for path, entries in json.loads(sys.argv[1]):
    with zipfile.ZipFile(path, "w") as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.external_attr = mode << 16
            info.create_system = 3
            z.writestr(info, data)
)",
                                         all.dump()});
  ASSERT_TRUE(r.ok()) << r.errors;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

class UpdateFiles : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.make_dir("opt/quiva");
    scratch_.write("opt/quiva/bin/quiva", "old program");
    scratch_.write("opt/quiva/lib/quiva/helper", "old helper");
    scratch_.write("opt/quiva/kept.txt", "not in the release");
    scratch_.write("outside.txt", "beside the install");
  }
  std::string archive(const std::vector<ZipEntry>& entries) {
    const std::string path = scratch_ / "release.zip";
    make_zips({{path, entries}});
    return path;
  }
  void expect_old_files() const {
    EXPECT_EQ(read_file(root_ / "bin/quiva"), "old program");
    EXPECT_EQ(read_file(root_ / "lib/quiva/helper"), "old helper");
    EXPECT_EQ(read_file(root_ / "kept.txt"), "not in the release");
    EXPECT_EQ(read_file(scratch_ / "outside.txt"), "beside the install");
  }

  ScratchDir scratch_;
  fs::path root_;
};

const std::vector<ZipEntry> kRelease = {
    {"bin/", "", 040755},
    {"bin/quiva", "new program", 0100755},
    {"lib/quiva/helper", "new helper", 0100755},
    {"share/applications/com.bremtal.quiva.desktop", "[Desktop Entry]", 0100644},
};

TEST_F(UpdateFiles, StagedFilesReplaceTheInstalledOnesOnlyWhenApplied) {
  const auto staged = stage_update(root_, archive(kRelease), "0.3.0");
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(staged->files.size(), 3u);
  // Staging writes nothing of the installed copy.
  expect_old_files();
  const auto journal = read_staged_update(root_);
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->version, "0.3.0");

  const auto applied = apply_staged_update(root_);
  ASSERT_TRUE(applied) << applied.error().message();
  ASSERT_TRUE(*applied);
  EXPECT_EQ((*applied)->version, "0.3.0");
  EXPECT_EQ(read_file(root_ / "bin/quiva"), "new program");
  EXPECT_EQ(read_file(root_ / "lib/quiva/helper"), "new helper");
  EXPECT_EQ(read_file(root_ / "share/applications/com.bremtal.quiva.desktop"), "[Desktop Entry]");
  EXPECT_EQ(mode_of(root_ / "bin/quiva"), 0755u);
  EXPECT_EQ(mode_of(root_ / "share/applications/com.bremtal.quiva.desktop"), 0644u);
  EXPECT_EQ(read_file(root_ / "kept.txt"), "not in the release");
  EXPECT_FALSE(fs::exists(root_ / kStagingFolder));

  // Nothing is waiting any more.
  const auto again = apply_staged_update(root_);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST_F(UpdateFiles, AnInterruptedApplyIsFinishedAtTheNextStart) {
  ASSERT_TRUE(stage_update(root_, archive(kRelease), "0.3.0"));
  // The first start moved the program and stopped there.
  fs::rename(root_ / kStagingFolder / "files/bin/quiva", root_ / "bin/quiva");
  const auto applied = apply_staged_update(root_);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(read_file(root_ / "bin/quiva"), "new program");
  EXPECT_EQ(read_file(root_ / "lib/quiva/helper"), "new helper");
  EXPECT_FALSE(fs::exists(root_ / kStagingFolder));
}

TEST_F(UpdateFiles, AStagingWithoutItsJournalIsDroppedUnapplied) {
  ASSERT_TRUE(stage_update(root_, archive(kRelease), "0.3.0"));
  fs::remove(root_ / kStagingFolder / kJournalName);  // the staging stopped before its end
  const auto applied = apply_staged_update(root_);
  ASSERT_TRUE(applied);
  EXPECT_FALSE(*applied);
  expect_old_files();
  EXPECT_FALSE(fs::exists(root_ / kStagingFolder));
}

TEST_F(UpdateFiles, AStagingUnderWayIsNeitherAppliedNorDroppedByAnotherStart) {
  const std::string release = archive(kRelease);
  ASSERT_TRUE(stage_update(root_, release, "0.3.0"));
  {
    // Another copy of the program holds the install folder while it writes a staging.
    const int other = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto applied = apply_staged_update(root_);
    ASSERT_TRUE(applied);
    EXPECT_FALSE(*applied);
    expect_old_files();
    EXPECT_TRUE(read_staged_update(root_));
    const auto second = stage_update(root_, release, "0.3.1");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Another update is being readied");
    EXPECT_EQ(read_staged_update(root_)->version, "0.3.0");
    ::close(other);
  }
  const auto applied = apply_staged_update(root_);
  ASSERT_TRUE(applied);
  ASSERT_TRUE(*applied);
  EXPECT_EQ(read_file(root_ / "bin/quiva"), "new program");
}

TEST_F(UpdateFiles, UnsoundArchivesAreRefusedBeforeAnythingIsWritten) {
  const ZipEntry program{"bin/quiva", "new program", 0100755};
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* reason;
  };
  const Case cases[] = {
      {"parent folder", {program, {"../outside.txt", "evil"}}, "a name the archive may not hold"},
      {"deep parent folder",
       {program, {"lib/../../outside.txt", "evil"}},
       "a name the archive may not hold"},
      {"absolute name", {program, {"/tmp/evil", "evil"}}, "a name the archive may not hold"},
      {"dot component", {program, {"lib/./x", "x"}}, "a name the archive may not hold"},
      {"empty component", {program, {"lib//x", "x"}}, "a name the archive may not hold"},
      {"backslash", {program, {"lib\\..\\x", "x"}}, "a name the archive may not hold"},
      {"symbolic link", {program, {"lib/link", "/etc/passwd", 0120777}}, "not a file"},
      {"device", {program, {"lib/dev", "", 060644}}, "not a file"},
      {"name twice", {program, {"bin/quiva", "other"}}, "The update is not valid"},
      {"file over a folder", {program, {"lib", "x"}, {"lib/y", "y"}}, "of the same name"},
      {"no program", {{"lib/quiva/helper", "x"}}, "does not hold bin/quiva"},
  };
  std::vector<Archive> archives;
  for (const Case& c : cases)
    archives.push_back({scratch_ / (std::string(c.name) + ".zip"), c.entries});
  make_zips(archives);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto staged = stage_update(root_, scratch_ / (std::string(c.name) + ".zip"), "0.3.0");
    ASSERT_FALSE(staged);
    EXPECT_NE(staged.error().message().find(c.reason), std::string::npos)
        << staged.error().message();
    EXPECT_FALSE(fs::exists(root_ / kStagingFolder));
    expect_old_files();
  }
  const std::string not_zip = scratch_.write("not.zip", "PK but not an archive");
  EXPECT_FALSE(stage_update(root_, not_zip, "0.3.0"));
  EXPECT_FALSE(fs::exists(root_ / kStagingFolder));
}

TEST(InstallLayout, FollowsWhereTheProgramLies) {
  struct Case {
    const char* executable;
    const char* root;
    bool package_managed;
  };
  const Case cases[] = {
      {"/opt/quiva/bin/quiva", "/opt/quiva", false},
      {"/home/ada/.local/bin/quiva", "/home/ada/.local", false},
      {"/home/ada/Quiva/quiva", "/home/ada/Quiva", false},
      {"/usr/bin/quiva", "/usr", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const auto layout = install_layout_of(c.executable);
    EXPECT_EQ(layout.root, fs::path(c.root));
    EXPECT_EQ(layout.package_managed, c.package_managed);
  }
}

}  // namespace
}  // namespace quiva::system
