// Safe writing of output files.
//
// An output is never written in place: AtomicFile writes a temporary file in the output's own
// folder and renames it over the target on commit, so a reader sees either the old file or the
// complete new one. The temporary file is removed on every failure and when an AtomicFile is
// destroyed without a commit. Errors are AppError::io whose message is the system's error text
// alone (system_error_text: "Permission denied (os error 13)"), so that callers can put their
// own lead-in before it. A final path whose last component is a symbolic link is refused with
// the path policy's symlink message (AppError::pdf) instead of replacing the link.
#pragma once

#include <sys/types.h>

#include <cstdio>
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

class AtomicFile {
 public:
  // Creates the temporary file "." + final name + "." + random suffix + ".tmp" beside the final
  // path, exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600). The final path's folder must
  // exist; the final path itself may exist (a regular file is replaced) but must not be a link
  // or a folder.
  [[nodiscard]] static Result<AtomicFile> create(const std::string& final_path);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless committed.
  ~AtomicFile();

  // The descriptor of the temporary file (-1 after commit or discard).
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

  // Removes the temporary file now (also done by the destructor).
  void discard();

 private:
  AtomicFile() = default;

  UniqueFd fd_;
  FILE* stream_ = nullptr;
  std::string final_path_;
  std::string temp_path_;
  bool done_ = false;
};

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
