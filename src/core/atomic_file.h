// Safe writing of output files.
//
// An output is never written in place: AtomicFile writes a temporary file in the output's own
// folder and renames it over the target on commit, so a reader sees either the old file or the
// complete new one. The temporary file is removed on every failure and when an AtomicFile is
// destroyed without a commit. Errors are AppError::io whose message is the system's error text
// alone (system_error_text: "Permission denied (os error 13)"), so that callers can put their
// own lead-in before it. Refusals are AppError::pdf with an Italian message: a final path whose
// last component is a symbolic link (the path policy's symlink message) instead of replacing the
// link, a target the user may not write (kTargetNotWritablePrefix and the path) instead of
// replacing it, and a folder that is not the one named (kParentSymlinkMessage).
//
// The output's folder is opened once (OutputFolder) and every later step (the temporary's
// creation, the rename, the removal, the folder's sync) goes through that handle, so that a
// folder of the path swapped for a link after the checks cannot send the output elsewhere.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva {

// An owned file descriptor, closed by the destructor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The start of the refusal of an existing target that the user may not write; the target's
// path follows.
inline constexpr std::string_view kTargetNotWritablePrefix =
    "File di destinazione non scrivibile: ";

// A folder that outputs are written to, held open (O_PATH) from the checks to the last rename.
class OutputFolder {
 public:
  // Opens `folder` (absolute, without links or "." and ".." components: the canonical form that
  // check_write_path gives; a relative one is taken from the current directory) without
  // following a link in its last component, and checks the folder the handle really refers to:
  // it must be the folder named, else a folder of the path was swapped for a link and the open
  // is refused with kParentSymlinkMessage (AppError::pdf). A missing folder, or a file in its
  // place: AppError::io with the system's text.
  [[nodiscard]] static Result<OutputFolder> open(const std::string& folder);

  OutputFolder(OutputFolder&&) noexcept = default;
  OutputFolder& operator=(OutputFolder&&) noexcept = default;

  // The O_PATH descriptor, usable as the folder of the *at calls.
  int fd() const { return fd_.get(); }
  // The folder's path, as checked.
  const std::string& path() const { return path_; }
  // path() joined with a name in the folder.
  std::string path_of(std::string_view name) const;

  // Whether `name` in the folder may be written: check_write_path on path_of(name) (its refusal
  // unchanged), then a link is refused with kPathSymlinkMessage (AppError::pdf), a folder with
  // "Is a directory (os error 21)" (AppError::io), and an existing file the user may not write
  // (no write permission for the process, or no write bit at all, which the superuser is refused
  // too) with kTargetNotWritablePrefix + path_of(name) (AppError::pdf). Gives the permission bits
  // of an existing file, nothing for a new one.
  [[nodiscard]] Result<std::optional<mode_t>> check_target(const std::string& name) const;

  // Removes the temporary files that earlier saves of these targets left behind (a crash or a
  // kill during the save): only regular files of the process's user named exactly as AtomicFile
  // names its temporaries for one of `names`, last changed a minute ago or earlier and not locked
  // by a writer. Everything else stays; failures are ignored.
  void remove_stale_temporaries(std::span<const std::string> names) const;

  // fsyncs the folder, so that renames done in it survive a crash.
  [[nodiscard]] Result<void> sync() const;

 private:
  OutputFolder() = default;

  UniqueFd fd_;
  std::string path_;
};

class AtomicFile {
 public:
  // Opens the final path's folder (OutputFolder::open), refuses a target that cannot be
  // replaced (OutputFolder::check_target), removes stale temporaries of the target and creates
  // the temporary file "." + final name + "." + six random characters of [a-z0-9] + ".tmp" in
  // that folder, exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600), locked (flock) while it
  // is open. The final path's folder must exist; the final path itself may exist (a regular
  // file the user may write is replaced).
  [[nodiscard]] static Result<AtomicFile> create(const std::string& final_path);

  // The same for `name` in a folder already open, without looking for stale temporaries: for a
  // writer of several files, which removes them for all its targets once.
  [[nodiscard]] static Result<AtomicFile> create_in(std::shared_ptr<const OutputFolder> folder,
                                                    const std::string& name);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless committed.
  ~AtomicFile();

  // The descriptor of the temporary file (-1 after finish, commit or discard).
  int fd() const { return fd_.get(); }
  // A stdio stream over the same file, made on first use and owned by the AtomicFile (do not
  // fclose it). Buffered data is flushed by commit; check ferror yourself if you need to.
  FILE* stream();
  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

  // Appends bytes at the current position (all of them, retrying short writes).
  [[nodiscard]] Result<void> write(std::string_view bytes);

  // Flushes, sets the final mode (the replaced file's rwx permission bits, else 0666 & ~umask),
  // fsyncs, renames over the final path and fsyncs the folder. On failure the temporary file is
  // removed and the final path is untouched. Committing twice is an error.
  [[nodiscard]] Result<void> commit();

  // The two halves of commit without the folder's sync, for a writer of several files that
  // renames them only once all are complete and then syncs the folder once (OutputFolder::sync).
  // finish flushes, sets the final mode, fsyncs and closes the temporary file, which stays (and
  // is no longer locked) until publish or discard; publish checks the target again and renames
  // the temporary over it (finishing first when that was not done). On failure the temporary
  // file is removed.
  [[nodiscard]] Result<void> finish();
  [[nodiscard]] Result<void> publish();

  // Removes the temporary file now (also done by the destructor).
  void discard();

 private:
  AtomicFile() = default;

  std::shared_ptr<const OutputFolder> folder_;
  UniqueFd fd_;
  FILE* stream_ = nullptr;
  std::string name_;
  std::string temp_name_;
  std::string final_path_;
  std::string temp_path_;
  bool finished_ = false;
  bool done_ = false;
};

// Refuses an existing output the user may not write (see OutputFolder::check_target) with
// kTargetNotWritablePrefix + the path (AppError::pdf); a new output, a folder or a link passes
// (the save refuses those in its own words). Writers call it right after check_write_path, before
// any work, so that a read-only target is refused before anything is read or written.
[[nodiscard]] Result<void> check_output_writable(const std::string& canonical_path);

// Writes the whole file through an AtomicFile.
[[nodiscard]] Result<void> write_file_atomically(const std::string& path, std::string_view bytes);

// Creates a file that must not exist yet (O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, O_WRONLY), with
// the given mode filtered by the umask. An existing item, a dangling link included, is refused.
[[nodiscard]] Result<UniqueFd> open_new_file_nofollow(const std::string& path, mode_t mode = 0666);

// A private temporary file: created exclusively with mode 0600 as folder/prefix + random part +
// suffix (mkstemps), removed by the destructor unless keep() was called. Used for scratch copies
// in the shared temporary folder.
class TempFile {
 public:
  [[nodiscard]] static Result<TempFile> create(const std::string& folder, std::string_view prefix,
                                               std::string_view suffix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  // The open descriptor (read and write), -1 after close_fd() or close().
  int fd() const { return fd_.get(); }
  void close_fd() { fd_.reset(); }
  // Closes the descriptor now and reports a failed close (AppError::io with the system's text,
  // e.g. "No space left on device (os error 28)"), which can be the first sign that written
  // data did not reach the file. Nothing to close is a success. The file stays until removed.
  [[nodiscard]] Result<void> close();
  // Removes the file now (also done by the destructor).
  void remove();
  // Leaves the file on disk when the TempFile goes away.
  void keep() { path_.clear(); }

 private:
  TempFile() = default;

  UniqueFd fd_;
  std::string path_;
};

}  // namespace quiva
