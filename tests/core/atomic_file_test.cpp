#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>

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

TEST_F(AtomicFileTest, TargetsTheUserMayNotWriteAreRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    mode_t mode;
    bool refused;
  };
  // Nobody may write a file without a write bit, the superuser included: such a file was made
  // read-only on purpose, and renaming over it would replace it all the same.
  const Case cases[] = {
      {"read-only for all", 0444, true}, {"read-only for the owner", 0400, true},
      {"read and run only", 0555, true}, {"writable by the owner", 0644, false},
      {"write-only", 0200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_ / "locked.pdf";
    fs::remove(out);
    write_file(out, "precious");
    ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);

    // The writer is refused when it starts, before any byte is written anywhere.
    auto file = AtomicFile::create(out);
    auto whole = write_file_atomically(out, "replacement");
    auto checked = check_output_writable(out);
    if (!c.refused) {
      EXPECT_TRUE(file) << file.error().message();
      EXPECT_TRUE(whole) << whole.error().message();
      EXPECT_TRUE(checked);
      continue;
    }
    for (const AppError& error : {file.error(), whole.error(), checked.error()}) {
      EXPECT_EQ(error.kind(), "pdf");
      EXPECT_EQ(error.message(), std::string(kTargetNotWritablePrefix) + out);
    }
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(mode_of(out), c.mode);
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    EXPECT_EQ(read_file(out), "precious");
    EXPECT_TRUE(other_entries(dir_.path(), {"locked.pdf"}).empty());
  }
  // A target that does not exist yet is writable as far as the check goes.
  EXPECT_TRUE(check_output_writable(dir_ / "new.pdf"));
}

// Ages a file's modification time by `seconds`.
void age(const std::string& path, int seconds) {
  struct timespec times[2] = {};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(AtomicFileTest, StaleTemporariesOfTheTargetAreRemovedWhenItIsSavedAgain) {
  const std::string out = dir_ / "report.pdf";
  write_file(out, "old");
  struct Entry {
    const char* name;
    enum { File, Folder, Link } kind;
    int age_seconds;
    bool locked;  // held by a live writer
    bool removed;
  };
  const Entry entries[] = {
      {".report.pdf.a1b2c3.tmp", Entry::File, 120, false, true},
      {".report.pdf.zzzzzz.tmp", Entry::File, 3600, false, true},
      // Too young: a writer may have made it a moment ago and not locked it yet.
      {".report.pdf.young1.tmp", Entry::File, 5, false, false},
      // Old but still being written by someone.
      {".report.pdf.held00.tmp", Entry::File, 600, true, false},
      // Not our naming for this target.
      {".other.pdf.a1b2c3.tmp", Entry::File, 600, false, false},
      {".report.pdf.a1b2.tmp", Entry::File, 600, false, false},
      {".report.pdf.a1b2c3d.tmp", Entry::File, 600, false, false},
      {".report.pdf.A1B2C3.tmp", Entry::File, 600, false, false},
      {".report.pdf.a1b2c3.tmp.bak", Entry::File, 600, false, false},
      {"report.pdf.a1b2c3.tmp", Entry::File, 600, false, false},
      {".report.pdf.a1-2c3.tmp", Entry::File, 600, false, false},
      // Our naming, but not a file we could have left.
      {".report.pdf.folder.tmp", Entry::Folder, 600, false, false},
      {".report.pdf.linked.tmp", Entry::Link, 600, false, false},
  };
  std::vector<UniqueFd> holders;
  for (const Entry& e : entries) {
    const std::string path = dir_ / e.name;
    if (e.kind == Entry::Folder) {
      fs::create_directory(path);
    } else if (e.kind == Entry::Link) {
      write_file(dir_ / "link-target", "target");
      fs::create_symlink(dir_ / "link-target", path);
    } else {
      write_file(path, "left over");
    }
    if (e.locked) {
      holders.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(holders.back().get(), LOCK_EX | LOCK_NB), 0);
    }
    age(path, e.age_seconds);
  }

  ASSERT_TRUE(write_file_atomically(out, "new"));
  EXPECT_EQ(read_file(out), "new");
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir_ / e.name)), e.removed);
  }
  EXPECT_EQ(read_file(dir_ / "link-target"), "target");

  // A save killed half-way leaves its real temporary behind; the next save clears it once it is
  // old enough, since a dead writer holds no lock.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = AtomicFile::create(out);
    if (file && file->write("half")) ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = other_entries(dir_.path(), {"report.pdf", "link-target"});
  std::vector<std::string> killed;
  for (const std::string& name : left) {
    if (std::none_of(std::begin(entries), std::end(entries),
                     [&](const Entry& e) { return name == e.name; }))
      killed.push_back(name);
  }
  ASSERT_EQ(killed.size(), 1u);
  age(dir_ / killed.front(), 120);
  ASSERT_TRUE(write_file_atomically(out, "after the kill"));
  EXPECT_FALSE(fs::exists(dir_ / killed.front()));
  EXPECT_EQ(read_file(out), "after the kill");

  // A writer holds its own temporary locked while it works, so that another save of the same
  // target never takes it for a left-over, however long the work takes.
  auto slow = AtomicFile::create(out);
  ASSERT_TRUE(slow);
  age(slow->temp_path(), 3600);
  ASSERT_TRUE(write_file_atomically(out, "quick"));
  EXPECT_TRUE(fs::exists(slow->temp_path()));
  ASSERT_TRUE(slow->write("slow"));
  ASSERT_TRUE(slow->commit());
  EXPECT_EQ(read_file(out), "slow");
}

// Replaces `folder` by a link to `elsewhere`, keeping the real folder as `folder` + ".moved".
void swap_for_link(const fs::path& folder, const fs::path& elsewhere) {
  fs::rename(folder, folder.string() + ".moved");
  fs::create_symlink(elsewhere, folder);
}

TEST_F(AtomicFileTest, FolderSwappedForALinkAfterTheCheckIsRefused) {
  struct Case {
    const char* name;
    std::string swapped;  // the folder replaced by a link, relative to the scratch folder
  };
  const Case cases[] = {
      {"the target's own folder", "docs/out"},
      {"a folder above it", "docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() / "docs");
    fs::remove_all(dir_.path() / "docs.moved");
    fs::remove_all(dir_.path() / "elsewhere");
    fs::create_directories(dir_.path() / "docs/out");
    fs::create_directories(dir_.path() / "elsewhere/out");
    auto checked = check_write_path(dir_ / "docs/out/result.pdf");
    ASSERT_TRUE(checked) << checked.error().message();
    const fs::path swapped = dir_.path() / c.swapped;
    swap_for_link(swapped, dir_.path() / "elsewhere" / (c.swapped == "docs" ? "" : "out"));

    auto r = write_file_atomically(*checked, "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().message(), kParentSymlinkMessage);
    EXPECT_TRUE(testing_support::list_dir(dir_.path() / "elsewhere/out").empty());
    fs::remove(swapped);
    fs::rename(swapped.string() + ".moved", swapped);
    EXPECT_TRUE(testing_support::list_dir(dir_.path() / "docs/out").empty());
  }
}

TEST_F(AtomicFileTest, FolderSwappedDuringTheWriteStillGetsTheFile) {
  fs::create_directories(dir_.path() / "out");
  fs::create_directories(dir_.path() / "elsewhere");
  write_file(dir_ / "elsewhere/result.pdf", "not yours");
  auto file = AtomicFile::create(dir_ / "out/result.pdf");
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(file->write("data"));
  swap_for_link(dir_.path() / "out", dir_.path() / "elsewhere");
  // The temporary, the rename and the folder's sync all go through the folder opened at the
  // start: the file lands in that folder, wherever it is now, never through the link.
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(dir_ / "out.moved/result.pdf"), "data");
  EXPECT_EQ(read_file(dir_ / "elsewhere/result.pdf"), "not yours");
  EXPECT_EQ(testing_support::list_dir(dir_.path() / "elsewhere"),
            std::vector<std::string>{"result.pdf"});
  EXPECT_EQ(testing_support::list_dir(dir_.path() / "out.moved"),
            std::vector<std::string>{"result.pdf"});

  // The same for a writer of several files that renames them all at the end: the files made
  // after the swap, and every rename, stay in the folder opened first.
  fs::remove(dir_.path() / "out");
  fs::rename(dir_.path() / "out.moved", dir_.path() / "out");
  auto opened = OutputFolder::open(dir_ / "out");
  ASSERT_TRUE(opened) << opened.error().message();
  const auto folder = std::make_shared<const OutputFolder>(std::move(*opened));
  auto first = AtomicFile::create_in(folder, "part1.pdf");
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->write("one"));
  ASSERT_TRUE(first->finish());
  swap_for_link(dir_.path() / "out", dir_.path() / "elsewhere");
  auto second = AtomicFile::create_in(folder, "part2.pdf");
  ASSERT_TRUE(second) << second.error().message();
  ASSERT_TRUE(second->write("two"));
  ASSERT_TRUE(second->finish());
  ASSERT_TRUE(first->publish());
  ASSERT_TRUE(second->publish());
  ASSERT_TRUE(folder->sync());
  EXPECT_EQ(testing_support::list_dir(dir_.path() / "out.moved"),
            (std::vector<std::string>{"part1.pdf", "part2.pdf", "result.pdf"}));
  EXPECT_EQ(read_file(dir_ / "out.moved/part2.pdf"), "two");
  EXPECT_EQ(testing_support::list_dir(dir_.path() / "elsewhere"),
            std::vector<std::string>{"result.pdf"});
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
