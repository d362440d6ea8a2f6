#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "core/path_policy.h"
#include "core/system_error.h"

namespace quiva {

namespace {

AppError io_error(int error_number) { return AppError::io(system_error_text(error_number)); }

std::string random_suffix() {
  unsigned char bytes[6] = {};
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
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (unsigned char b : bytes) out += kAlphabet[b % 36];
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

void sync_folder(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  ::fsync(fd.get());  // best effort: the rename itself has succeeded
}

// Refuses a final path that is a link or a folder; gives the mode a replaced file had.
[[nodiscard]] Result<std::optional<mode_t>> inspect_final(const std::string& final_path) {
  struct stat st {};
  if (::lstat(final_path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<mode_t>();
    return fail(io_error(errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(AppError::pdf(std::string(kPathSymlinkMessage)));
  if (S_ISDIR(st.st_mode)) return fail(io_error(EISDIR));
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

[[nodiscard]] Result<AtomicFile> AtomicFile::create(const std::string& final_path) {
  std::string folder;
  std::string name;
  split_path(final_path, folder, name);
  if (name.empty() || name == "." || name == "..") return fail(io_error(EISDIR));
  auto existing = inspect_final(final_path);
  if (!existing) return fail(existing.error());

  AtomicFile file;
  file.final_path_ = final_path;
  int last_error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = folder == "/" ? "/" : folder + "/";
    temp += "." + name + "." + random_suffix() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file.fd_.reset(fd);
      file.temp_path_ = std::move(temp);
      return file;
    }
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  return fail(io_error(last_error));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      stream_(std::exchange(other.stream_, nullptr)),
      final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      done_(std::exchange(other.done_, true)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::move(other.fd_);
    stream_ = std::exchange(other.stream_, nullptr);
    final_path_ = std::move(other.final_path_);
    temp_path_ = std::move(other.temp_path_);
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

[[nodiscard]] Result<void> AtomicFile::commit() {
  if (done_ || !fd_) return fail(io_error(EBADF));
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
  auto existing = inspect_final(final_path_);
  if (!existing) return failed(existing.error());
  const mode_t mode = existing->value_or(0666 & ~current_umask());
  if (::fchmod(fd_.get(), mode) != 0) return failed(io_error(errno));
  if (::fsync(fd_.get()) != 0) return failed(io_error(errno));
  if (::close(fd_.release()) != 0) return failed(io_error(errno));
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return failed(io_error(errno));
  done_ = true;
  std::string folder;
  std::string name;
  split_path(final_path_, folder, name);
  sync_folder(folder);
  return {};
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  fd_.reset();
  if (!done_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  done_ = true;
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
