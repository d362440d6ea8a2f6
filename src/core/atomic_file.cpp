#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>
#include <vector>

#include "core/path_policy.h"
#include "core/system_error.h"

namespace quiva {

namespace {

AppError io_error(int error_number) { return AppError::io(system_error_text(error_number)); }

constexpr std::string_view kSuffixAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kTempExtension = ".tmp";

// The temporary's name for a target: "." + name + "." + suffix + ".tmp".
std::string temp_name_for(std::string_view name, std::string_view suffix) {
  std::string out = ".";
  out += name;
  out += '.';
  out += suffix;
  out += kTempExtension;
  return out;
}

// The target whose temporary `entry` is named like, or nothing for any other name.
std::optional<std::string_view> temp_target_of(std::string_view entry) {
  const std::size_t fixed = 1 + 1 + kSuffixLength + kTempExtension.size();
  if (entry.size() <= fixed || entry.front() != '.') return std::nullopt;
  if (entry.substr(entry.size() - kTempExtension.size()) != kTempExtension) return std::nullopt;
  const std::string_view suffix =
      entry.substr(entry.size() - kTempExtension.size() - kSuffixLength, kSuffixLength);
  for (char c : suffix)
    if (kSuffixAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  if (entry[entry.size() - kTempExtension.size() - kSuffixLength - 1] != '.') return std::nullopt;
  return entry.substr(1, entry.size() - fixed);
}

std::string random_suffix() {
  unsigned char bytes[kSuffixLength] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  if (filled < sizeof bytes) {
    // No kernel randomness: the exclusive create still refuses a taken name.
    static unsigned counter = 0;
    const unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 1000003ULL +
                                   static_cast<unsigned long long>(++counter);
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  std::string out;
  for (unsigned char b : bytes) out += kSuffixAlphabet[b % kSuffixAlphabet.size()];
  return out;
}

// The process's file mode creation mask, read without changing it.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
      } catch (...) {
        break;
      }
    }
  }
  // Older kernels: umask can only be read by setting it.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

void split_path(const std::string& path, std::string& folder, std::string& name) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// An absolute form of a folder's path, without empty and "." components; relative paths are
// taken from the current directory. Nothing when that cannot be read.
std::optional<std::string> absolute_folder(const std::string& folder) {
  std::string absolute;
  if (!folder.empty() && folder.front() == '/') {
    absolute = folder;
  } else {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return std::nullopt;
    absolute = std::string(cwd) + "/" + folder;
    std::free(cwd);
  }
  std::string out;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t slash = absolute.find('/', start);
    if (slash == std::string::npos) slash = absolute.size();
    const std::string_view part(absolute.data() + start, slash - start);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    start = slash + 1;
  }
  return out.empty() ? std::string("/") : out;
}

// The path the descriptor really refers to, as the kernel keeps it; nothing without /proc.
std::optional<std::string> real_path_of(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Whether the user may write an existing file. A file without any write bit was made read-only
// on purpose: it is refused also to the superuser, whose access checks would let it through.
// Failures other than a refusal of access let the save itself report them.
bool may_write(int folder_fd, const char* name, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return false;
  if (::faccessat(folder_fd, name, W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM;
}

AppError not_writable(const std::string& path) {
  return AppError::pdf(std::string(kTargetNotWritablePrefix) + path);
}

// Refuses a target that is a link, a folder or a file the user may not write; gives the mode a
// replaced file had.
[[nodiscard]] Result<std::optional<mode_t>> inspect_target(int folder_fd, const std::string& name,
                                                           const std::string& path) {
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<mode_t>();
    return fail(io_error(errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(AppError::pdf(std::string(kPathSymlinkMessage)));
  if (S_ISDIR(st.st_mode)) return fail(io_error(EISDIR));
  if (!may_write(folder_fd, name.c_str(), st)) return fail(not_writable(path));
  // The permission bits only: set-id and sticky bits are not carried over to new content.
  return std::optional<mode_t>(st.st_mode & 0777);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

[[nodiscard]] Result<OutputFolder> OutputFolder::open(const std::string& folder) {
  auto expected = absolute_folder(folder);
  if (!expected) return fail(io_error(errno));
  OutputFolder out;
  // O_NOFOLLOW: a link in the last component is not opened (ENOTDIR with O_DIRECTORY).
  out.fd_.reset(::open(expected->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!out.fd_) {
    const int error = errno;
    struct stat st {};
    if (error == ENOTDIR && ::lstat(expected->c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail(AppError::pdf(std::string(kParentSymlinkMessage)));
    return fail(io_error(error));
  }
  // A link in an earlier component is followed by the open: the folder reached must be the one
  // named. Without /proc, the folder the path names now must at least be the one opened.
  if (auto real = real_path_of(out.fd_.get())) {
    if (*real != *expected) return fail(AppError::pdf(std::string(kParentSymlinkMessage)));
  } else {
    struct stat opened {};
    struct stat named {};
    if (::fstat(out.fd_.get(), &opened) != 0 || ::stat(expected->c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
      return fail(AppError::pdf(std::string(kParentSymlinkMessage)));
  }
  out.path_ = std::move(*expected);
  return out;
}

std::string OutputFolder::path_of(std::string_view name) const {
  std::string out = path_;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

[[nodiscard]] Result<std::optional<mode_t>> OutputFolder::check_target(
    const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fail(io_error(EISDIR));
  const std::string path = path_of(name);
  auto state = inspect_target(fd_.get(), name, path);
  if (!state) return state;
  // The path policy on the folder the handle refers to now (it may have been moved since it was
  // opened), not on the text the caller checked.
  std::string real = real_path_of(fd_.get()).value_or(path_);
  if (real.back() != '/') real += '/';
  if (auto checked = check_write_path(real + name); !checked) return fail(checked.error());
  return state;
}

// When a stale temporary may go. A save's temporary is removed by the save itself on every
// failure; one is left behind only when the process died during the save. Such a file is not
// told apart from one that another save is writing right now by its name alone, so a file goes
// only when all of these hold:
// - it is named exactly as this code names temporaries for one of the targets ("." + target +
//   "." + six characters of [a-z0-9] + ".tmp"), so no other file of the folder is touched;
// - it is a regular file (not a link, not a folder) of the process's user;
// - it was last changed at least a minute ago: a writer that has just created it may not have
//   locked it yet, and one that is writing keeps changing it;
// - an exclusive lock on it can be taken at once: a live writer holds its temporary locked from
//   creation until it closes it (a crashed or killed one holds nothing any more);
// - it is still the file that was looked at when it is removed.
// A temporary that waits closed for its rename (AtomicFile::finish) is guarded by its age alone;
// the writers that use finish hold the dispatcher's lock of their folder meanwhile.
void OutputFolder::remove_stale_temporaries(std::span<const std::string> names) const {
  if (names.empty()) return;
  const int listing = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  const std::time_t now = std::time(nullptr);
  const uid_t user = ::geteuid();
  // Sorted once: a split looks for the temporaries of all its parts in one pass.
  std::vector<std::string_view> wanted(names.begin(), names.end());
  std::sort(wanted.begin(), wanted.end());
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    const auto target = temp_target_of(entry_name);
    if (!target || !std::binary_search(wanted.begin(), wanted.end(), *target)) continue;
    stale.emplace_back(entry_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    struct stat st {};
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != user || now - st.st_mtime < 60) continue;
    const UniqueFd file(::openat(fd_.get(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat held {};
    if (::fstat(file.get(), &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)
      continue;
    ::unlinkat(fd_.get(), name.c_str(), 0);
  }
}

[[nodiscard]] Result<void> OutputFolder::sync() const {
  // An O_PATH descriptor cannot be synced itself; the folder is opened again through it.
  const UniqueFd readable(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return fail(io_error(errno));
  if (::fsync(readable.get()) != 0) return fail(io_error(errno));
  return {};
}

[[nodiscard]] Result<AtomicFile> AtomicFile::create(const std::string& final_path) {
  std::string folder;
  std::string name;
  split_path(final_path, folder, name);
  if (name.empty() || name == "." || name == "..") return fail(io_error(EISDIR));
  auto opened = OutputFolder::open(folder);
  if (!opened) return fail(opened.error());
  auto shared = std::make_shared<const OutputFolder>(std::move(*opened));
  if (auto target = shared->check_target(name); !target) return fail(target.error());
  shared->remove_stale_temporaries(std::span<const std::string>(&name, 1));
  auto file = create_in(std::move(shared), name);
  if (file) file->final_path_ = final_path;
  return file;
}

[[nodiscard]] Result<AtomicFile> AtomicFile::create_in(std::shared_ptr<const OutputFolder> folder,
                                                       const std::string& name) {
  if (auto target = folder->check_target(name); !target) return fail(target.error());
  AtomicFile file;
  file.final_path_ = folder->path_of(name);
  file.name_ = name;
  int last_error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = temp_name_for(name, random_suffix());
    const int fd = ::openat(folder->fd(), temp.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Held while the file is open: a save of the same target never takes it for a left-over.
      ::flock(fd, LOCK_EX | LOCK_NB);
      file.fd_.reset(fd);
      file.temp_path_ = folder->path_of(temp);
      file.temp_name_ = std::move(temp);
      file.folder_ = std::move(folder);
      return file;
    }
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  return fail(io_error(last_error));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::move(other.fd_)),
      stream_(std::exchange(other.stream_, nullptr)),
      name_(std::move(other.name_)),
      temp_name_(std::move(other.temp_name_)),
      final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      finished_(other.finished_),
      done_(std::exchange(other.done_, true)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    fd_ = std::move(other.fd_);
    stream_ = std::exchange(other.stream_, nullptr);
    name_ = std::move(other.name_);
    temp_name_ = std::move(other.temp_name_);
    final_path_ = std::move(other.final_path_);
    temp_path_ = std::move(other.temp_path_);
    finished_ = other.finished_;
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

FILE* AtomicFile::stream() {
  if (stream_ == nullptr && fd_) {
    // The stream gets a descriptor of its own, so that closing it never closes fd().
    const int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    stream_ = ::fdopen(copy, "wb");
    if (stream_ == nullptr) ::close(copy);
  }
  return stream_;
}

[[nodiscard]] Result<void> AtomicFile::write(std::string_view bytes) {
  if (done_ || !fd_) return fail(io_error(EBADF));
  if (stream_ != nullptr && std::fflush(stream_) != 0) return fail(io_error(errno));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

[[nodiscard]] Result<void> AtomicFile::finish() {
  if (done_ || finished_ || !fd_) return fail(io_error(EBADF));
  auto failed = [this](AppError error) -> Result<void> {
    discard();
    return fail(std::move(error));
  };
  if (stream_ != nullptr) {
    const bool bad = std::fflush(stream_) != 0 || std::ferror(stream_) != 0;
    const int err = errno;
    std::fclose(stream_);
    stream_ = nullptr;
    if (bad) return failed(io_error(err != 0 ? err : EIO));
  }
  auto existing = inspect_target(folder_->fd(), name_, final_path_);
  if (!existing) return failed(existing.error());
  const mode_t mode = existing->value_or(0666 & ~current_umask());
  if (::fchmod(fd_.get(), mode) != 0) return failed(io_error(errno));
  if (::fsync(fd_.get()) != 0) return failed(io_error(errno));
  if (::close(fd_.release()) != 0) return failed(io_error(errno));
  finished_ = true;
  return {};
}

[[nodiscard]] Result<void> AtomicFile::publish() {
  if (done_) return fail(io_error(EBADF));
  if (!finished_) {
    if (auto finished = finish(); !finished) return finished;
  }
  auto failed = [this](AppError error) -> Result<void> {
    discard();
    return fail(std::move(error));
  };
  // The target may have changed while the file was written: a link or a folder put in its place,
  // or its write permission taken away.
  if (auto existing = inspect_target(folder_->fd(), name_, final_path_); !existing)
    return failed(existing.error());
  if (::renameat(folder_->fd(), temp_name_.c_str(), folder_->fd(), name_.c_str()) != 0)
    return failed(io_error(errno));
  done_ = true;
  return {};
}

[[nodiscard]] Result<void> AtomicFile::commit() {
  if (auto published = publish(); !published) return published;
  (void)folder_->sync();  // best effort: the rename itself has succeeded
  return {};
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  fd_.reset();
  if (!done_ && folder_ && !temp_name_.empty()) ::unlinkat(folder_->fd(), temp_name_.c_str(), 0);
  done_ = true;
}

[[nodiscard]] Result<void> check_output_writable(const std::string& canonical_path) {
  struct stat st {};
  if (::lstat(canonical_path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return {};
  if (!may_write(AT_FDCWD, canonical_path.c_str(), st)) return fail(not_writable(canonical_path));
  return {};
}

[[nodiscard]] Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return fail(file.error());
  if (auto w = file->write(bytes); !w) return w;
  return file->commit();
}

[[nodiscard]] Result<UniqueFd> open_new_file_nofollow(const std::string& path, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno == EINTR) continue;
    return fail(io_error(errno));
  }
}

[[nodiscard]] Result<TempFile> TempFile::create(const std::string& folder, std::string_view prefix,
                                                std::string_view suffix) {
  if (suffix.size() > 64) return fail(io_error(EINVAL));
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  pattern += suffix;
  // mkstemps opens with O_CREAT|O_EXCL and mode 0600; a link planted at the name is refused.
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return fail(io_error(errno));
  TempFile file;
  file.fd_.reset(fd);
  file.path_ = std::move(pattern);
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, std::string())) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    remove();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

TempFile::~TempFile() { remove(); }

[[nodiscard]] Result<void> TempFile::close() {
  if (!fd_) return {};
  if (::close(fd_.release()) != 0) return fail(io_error(errno));
  return {};
}

void TempFile::remove() {
  fd_.reset();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace quiva
