#include "core/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/path_policy.h"
#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The names in a folder, apart from the ones given.
std::vector<std::string> other_entries(const fs::path& dir,
                                       std::initializer_list<std::string> known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  AtomicFileTest() : old_mask_(::umask(022)) {}
  ~AtomicFileTest() override { ::umask(old_mask_); }

  ScratchDir dir_;
  mode_t old_mask_;
};

TEST_F(AtomicFileTest, NewFileGetsTheUmaskModeAndNoTemporaryRemains) {
  const std::string out = dir_ / "out.pdf";
  ASSERT_TRUE(write_file_atomically(out, "%PDF-1.7\n"));
  EXPECT_EQ(read_file(out), "%PDF-1.7\n");
  EXPECT_EQ(mode_of(out), 0644u);
  EXPECT_TRUE(other_entries(dir_.path(), {"out.pdf"}).empty());
}

TEST_F(AtomicFileTest, ReplacingKeepsTheOldModeAndSwapsTheWholeContent) {
  const std::string out = dir_ / "out.pdf";
  write_file(out, std::string(10000, 'o'));
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomically(out, "new"));
  EXPECT_EQ(read_file(out), "new");
  EXPECT_EQ(mode_of(out), 0640u);
  EXPECT_TRUE(other_entries(dir_.path(), {"out.pdf"}).empty());
}

TEST_F(AtomicFileTest, TemporaryFileIsPrivateAndBesideTheTarget) {
  const std::string out = dir_ / "report.pdf";
  write_file(out, "old");
  auto file = AtomicFile::create(out);
  ASSERT_TRUE(file) << file.error().message();
  const fs::path temp(file->temp_path());
  EXPECT_EQ(temp.parent_path(), dir_.path());
  EXPECT_EQ(temp.filename().string().rfind(".report.pdf.", 0), 0u) << temp;
  EXPECT_EQ(mode_of(temp.string()), 0600u);
  ASSERT_TRUE(file->write("part one, "));
  ASSERT_NE(file->stream(), nullptr);
  std::fputs("part two", file->stream());
  // Until the commit the target keeps its old content.
  EXPECT_EQ(read_file(out), "old");
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(out), "part one, part two");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(file->commit());  // only once
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesTheTargetAsItWas) {
  const std::string out = dir_ / "keep.pdf";
  write_file(out, "original");
  std::string temp;
  {
    auto file = AtomicFile::create(out);
    ASSERT_TRUE(file);
    temp = file->temp_path();
    ASSERT_TRUE(file->write("half"));
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_file(out), "original");

  // Moving the writer hands the temporary file over; discard removes it at once.
  auto first = AtomicFile::create(out);
  ASSERT_TRUE(first);
  AtomicFile moved = std::move(*first);
  EXPECT_TRUE(fs::exists(moved.temp_path()));
  moved.discard();
  EXPECT_FALSE(fs::exists(moved.temp_path()));
  EXPECT_TRUE(other_entries(dir_.path(), {"keep.pdf"}).empty());
}

TEST_F(AtomicFileTest, RefusedTargets) {
  write_file(dir_ / "real.pdf", "target");
  fs::create_symlink(dir_ / "real.pdf", dir_ / "link.pdf");
  fs::create_symlink(dir_ / "elsewhere.pdf", dir_ / "dangling.pdf");
  fs::create_directory(dir_ / "folder");

  struct Case {
    const char* name;
    std::string path;
    std::string kind;
    std::string message;
  };
  const Case cases[] = {
      {"link", dir_ / "link.pdf", "pdf", std::string(kPathSymlinkMessage)},
      {"dangling link", dir_ / "dangling.pdf", "pdf", std::string(kPathSymlinkMessage)},
      {"folder", dir_ / "folder", "io", "Is a directory (os error 21)"},
      {"missing folder", dir_ / "missing/out.pdf", "io", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = write_file_atomically(c.path, "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(read_file(dir_ / "real.pdf"), "target");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.pdf"));
  EXPECT_EQ(other_entries(dir_.path(), {"real.pdf", "link.pdf", "dangling.pdf", "folder"}),
            std::vector<std::string>{});
}

TEST_F(AtomicFileTest, TargetTurnedIntoALinkBeforeTheCommitIsNotReplaced) {
  const std::string out = dir_ / "out.pdf";
  write_file(dir_ / "victim.pdf", "victim");
  auto file = AtomicFile::create(out);
  ASSERT_TRUE(file);
  const std::string temp = file->temp_path();
  ASSERT_TRUE(file->write("data"));
  fs::create_symlink(dir_ / "victim.pdf", out);
  auto r = file->commit();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kPathSymlinkMessage);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(read_file(dir_ / "victim.pdf"), "victim");
}

TEST_F(AtomicFileTest, NewFilesAreCreatedFreshAndNeverThroughALink) {
  const std::string fresh = dir_ / "fresh.png";
  auto fd = open_new_file_nofollow(fresh, 0666);
  ASSERT_TRUE(fd) << fd.error().message();
  ASSERT_EQ(::write(fd->get(), "png", 3), 3);
  fd->reset();
  EXPECT_EQ(read_file(fresh), "png");
  EXPECT_EQ(mode_of(fresh), 0644u);

  auto again = open_new_file_nofollow(fresh);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), "io");
  EXPECT_EQ(again.error().message(), "File exists (os error 17)");

  fs::create_symlink(dir_ / "planted_target", dir_ / "planted.png");
  auto planted = open_new_file_nofollow(dir_ / "planted.png");
  ASSERT_FALSE(planted);
  EXPECT_FALSE(fs::exists(dir_ / "planted_target"));
}

TEST_F(AtomicFileTest, PrivateTemporaryFilesAreRemovedUnlessKept) {
  std::string path;
  {
    auto temp = TempFile::create(dir_.str(), "quiva_repair_", ".pdf");
    ASSERT_TRUE(temp) << temp.error().message();
    path = temp->path();
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(name.rfind("quiva_repair_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_EQ(name.size(), std::string("quiva_repair_XXXXXX.pdf").size());
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_GE(temp->fd(), 0);
    auto second = TempFile::create(dir_.str(), "quiva_repair_", ".pdf");
    ASSERT_TRUE(second);
    EXPECT_NE(second->path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  auto kept = TempFile::create(dir_.str(), "quiva_", ".pdf");
  ASSERT_TRUE(kept);
  const std::string kept_path = kept->path();
  kept->keep();
  { auto gone = std::move(*kept); }
  EXPECT_TRUE(fs::exists(kept_path));

  // close() ends the descriptor only: what was written stays until the file is removed.
  std::string closed_path;
  {
    auto closed = TempFile::create(dir_.str(), "quiva_", ".pdf");
    ASSERT_TRUE(closed);
    closed_path = closed->path();
    ASSERT_EQ(::write(closed->fd(), "%PDF", 4), 4);
    ASSERT_TRUE(closed->close());
    EXPECT_EQ(closed->fd(), -1);
    EXPECT_TRUE(closed->close()) << "nothing left to close";
    EXPECT_EQ(read_file(closed_path), "%PDF");
  }
  EXPECT_FALSE(fs::exists(closed_path));

  auto missing = TempFile::create(dir_ / "missing", "quiva_", ".pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quiva
