#include "system/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/atomic_file.h"
#include "core/system_error.h"

extern char** environ;

namespace quiva {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kCancelPollInterval{100};
// Without a pidfd the child's end is noticed by asking waitpid this often.
constexpr std::chrono::milliseconds kExitPollInterval{20};
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

AppError start_error(const std::string& program, int error_number) {
  return AppError::io("Impossibile avviare " + program + ": " + system_error_text(error_number));
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// A close-on-exec pipe whose two ends are above the standard descriptors, so that the child's
// dup2 onto 0, 1 and 2 can never overwrite one of them (the application may run with a standard
// descriptor closed).
int lift_above_standard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return lifted;
}

bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(lift_above_standard(fds[0]));
  write_end.reset(lift_above_standard(fds[1]));
  return read_end && write_end;
}

// The argv and envp arrays, built before the fork: the child may not allocate.
struct ExecImage {
  std::string path;
  std::vector<std::string> strings;  // argv strings, then env strings
  std::vector<char*> argv;
  std::vector<char*> envp;
};

Result<ExecImage> build_exec_image(const ProcessSpec& spec, std::string path) {
  ExecImage image;
  image.path = std::move(path);
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : spec.env) {
    if (name.empty() || name.find('=') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return fail(AppError::io("Nome di variabile d'ambiente non valido: " + name));
    }
  }
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    bool replaced = std::any_of(spec.env.begin(), spec.env.end(),
                                [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [name, value] : spec.env) env_strings.push_back(name + "=" + value);

  image.strings.reserve(1 + spec.args.size() + env_strings.size());
  image.strings.push_back(spec.program);
  for (const auto& a : spec.args) image.strings.push_back(a);
  const std::size_t argc = image.strings.size();
  for (auto& e : env_strings) image.strings.push_back(std::move(e));
  for (std::size_t i = 0; i < argc; ++i) image.argv.push_back(image.strings[i].data());
  image.argv.push_back(nullptr);
  for (std::size_t i = argc; i < image.strings.size(); ++i)
    image.envp.push_back(image.strings[i].data());
  image.envp.push_back(nullptr);
  return image;
}

// The child's side between fork and exec: async-signal-safe calls only (the parent may have
// other threads holding locks). Never returns.
[[noreturn]] void exec_child(const ExecImage& image, const char* working_dir, pid_t parent,
                             int stdin_fd, int stdout_fd, int stderr_fd, int report_fd) {
  // Every signal is blocked (the parent blocked them before forking); put the dispositions back
  // to their defaults before anything can be delivered.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);  // errors are harmless

  ::setpgid(0, 0);
  // Die with the thread that started us; if that thread is already gone, the signal would
  // never come, so leave at once.
  int error = 0;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
  if (error == 0 && ::getppid() != parent) ::_exit(127);

  if (error == 0 && ::dup2(stdin_fd, STDIN_FILENO) < 0) error = errno;
  if (error == 0 && ::dup2(stdout_fd, STDOUT_FILENO) < 0) error = errno;
  if (error == 0 && ::dup2(stderr_fd, STDERR_FILENO) < 0) error = errno;
  if (error == 0 && working_dir && ::chdir(working_dir) != 0) error = errno;
  // Descriptors that others in the application opened without O_CLOEXEC do not reach the
  // program either (kernels before 5.11 lack the flag; those descriptors then stay).
  if (error == 0) ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  if (error == 0) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(image.path.c_str(), image.argv.data(), image.envp.data());
    error = errno;
  }
  // The report pipe is close-on-exec: the parent reads end-of-file after a successful exec and
  // the error number after a failed one.
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Reads what one non-blocking pipe holds. False at end of file (or on a read error).
template <typename Sink>
bool drain(int fd, Sink&& sink) {
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

void append_capped(std::string& text, bool& truncated, std::string_view chunk, std::size_t cap) {
  std::size_t room = cap > text.size() ? cap - text.size() : 0;
  if (chunk.size() > room) truncated = true;
  text.append(chunk.substr(0, std::min(room, chunk.size())));
}

// Splits standard output into lines for the callback.
class LineReader {
 public:
  LineReader(const std::function<LineAction(std::string_view)>& callback, std::size_t cap)
      : callback_(callback), cap_(cap) {}

  // False once the callback has asked to stop.
  bool feed(std::string_view chunk) {
    while (!stopped_ && !chunk.empty()) {
      auto nl = chunk.find('\n');
      std::string_view piece = chunk.substr(0, nl);
      if (pending_.size() < cap_)
        pending_.append(piece.substr(0, std::min(piece.size(), cap_ - pending_.size())));
      if (nl == std::string_view::npos) break;
      deliver();
      chunk.remove_prefix(nl + 1);
    }
    return !stopped_;
  }

  // The output ended: a last line without a newline still counts.
  void finish() {
    if (!stopped_ && !pending_.empty()) deliver();
  }

  bool stopped() const { return stopped_; }

 private:
  void deliver() {
    std::string_view line(pending_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (callback_(line) == LineAction::Stop) stopped_ = true;
    pending_.clear();
  }

  const std::function<LineAction(std::string_view)>& callback_;
  std::size_t cap_;
  std::string pending_;
  bool stopped_ = false;
};

// Owns the started child until it is reaped; the destructor kills and reaps a child that is
// still there (an exception left the loop).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
    // Also set from the parent, so the group exists before the first kill whatever runs first.
    ::setpgid(pid_, pid_);
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) pidfd_.reset(lift_above_standard(fd));
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (reaped_) return;
    signal_group(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  int pidfd() const { return pidfd_.get(); }
  bool reaped() const { return reaped_; }
  int status() const { return status_; }

  // Sends `sig` to the child's process group (the child alone if the group is not there).
  void signal_group(int sig) {
    if (reaped_) return;
    if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
  }

  // Reaps the child if it has ended; `block` waits for it.
  bool try_reap(bool block) {
    if (reaped_) return true;
    for (;;) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        status_ = status;
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {  // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost
        reaped_ = true;
        status_ = W_EXITCODE(127, 0);
        return true;
      }
      return false;
    }
  }

 private:
  pid_t pid_;
  UniqueFd pidfd_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace

std::optional<std::string> find_in_path(std::string_view name, std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  while (true) {
    auto colon = path_value.find(':');
    std::string_view folder = path_value.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    path_value.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::string> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  return find_in_path(name, path ? std::string_view(path) : kDefaultPath);
}

Result<ProcessOutcome> run_process(const ProcessSpec& spec) {
  const std::string& program = spec.program;
  std::string path;
  if (!program.empty() && program.front() == '/') {
    path = program;
  } else if (program.empty() || program.find('/') != std::string::npos) {
    return fail(AppError::file_not_found("Programma non trovato: " + program));
  } else {
    auto found = find_in_path(program);
    if (!found) return fail(AppError::file_not_found("Programma non trovato: " + program));
    path = std::move(*found);
  }
  auto image = build_exec_image(spec, std::move(path));
  if (!image) return fail(image.error());

  UniqueFd devnull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devnull) devnull.reset(lift_above_standard(devnull.release()));
  if (!devnull) return fail(start_error(program, errno));
  UniqueFd out_r, out_w, err_r, err_w, report_r, report_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w) || !make_pipe(report_r, report_w))
    return fail(start_error(program, errno));

  const char* working_dir = spec.working_dir.empty() ? nullptr : spec.working_dir.c_str();
  const pid_t parent = ::getpid();
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  // _Fork, not fork: no atfork handlers run, since the child only execs. posix_spawn cannot be
  // used because the child has to set its parent-death signal before the exec.
  pid_t pid = ::_Fork();
  if (pid == 0) {
    exec_child(*image, working_dir, parent, devnull.get(), out_w.get(), err_w.get(),
               report_w.get());
  }
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return fail(start_error(program, fork_error));

  Child child(pid);
  out_w.reset();
  err_w.reset();
  report_w.reset();
  devnull.reset();

  int exec_error = 0;
  for (;;) {
    ssize_t n = ::read(report_r.get(), &exec_error, sizeof exec_error);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;
    break;
  }
  report_r.reset();
  if (exec_error != 0) {
    child.try_reap(true);
    return fail(start_error(program, exec_error));
  }

  ::fcntl(out_r.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(err_r.get(), F_SETFL, O_NONBLOCK);

  ProcessOutcome outcome;
  std::optional<LineReader> lines;
  if (spec.on_stdout_line) lines.emplace(spec.on_stdout_line, spec.max_output_bytes);
  auto on_stdout = [&](std::string_view chunk) {
    if (lines) {
      if (!lines->stopped()) lines->feed(chunk);
    } else {
      append_capped(outcome.stdout_text, outcome.stdout_truncated, chunk, spec.max_output_bytes);
    }
  };
  auto on_stderr = [&](std::string_view chunk) {
    append_capped(outcome.stderr_text, outcome.stderr_truncated, chunk, spec.max_output_bytes);
  };

  const auto start = Clock::now();
  const bool has_deadline = spec.timeout.count() > 0;
  const auto deadline = start + spec.timeout;
  bool terminating = false;
  bool killed = false;
  Clock::time_point kill_at{};

  auto terminate = [&] {
    terminating = true;
    child.signal_group(SIGTERM);
    kill_at = Clock::now() + std::max(spec.term_grace, std::chrono::milliseconds(0));
  };

  while (!child.reaped()) {
    auto now = Clock::now();
    if (!terminating) {
      if (lines && lines->stopped()) {
        outcome.stopped = true;
        terminate();
      } else if (spec.should_cancel && spec.should_cancel()) {
        outcome.cancelled = true;
        terminate();
      } else if (has_deadline && now >= deadline) {
        outcome.timed_out = true;
        terminate();
      }
    } else if (!killed && now >= kill_at) {
      killed = true;
      child.signal_group(SIGKILL);
    }

    // How long the next poll may sleep.
    auto wait = std::chrono::milliseconds(-1);
    auto shorten = [&](std::chrono::milliseconds w) {
      w = std::max(w, std::chrono::milliseconds(0));
      if (wait.count() < 0 || w < wait) wait = w;
    };
    now = Clock::now();
    if (!terminating && has_deadline)
      shorten(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    if (!terminating && spec.should_cancel) shorten(kCancelPollInterval);
    if (terminating && !killed)
      shorten(std::chrono::ceil<std::chrono::milliseconds>(kill_at - now));
    if (child.pidfd() < 0) shorten(kExitPollInterval);

    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    int out_index = -1, err_index = -1;
    if (out_r) {
      out_index = static_cast<int>(count);
      fds[count++] = {out_r.get(), POLLIN, 0};
    }
    if (err_r) {
      err_index = static_cast<int>(count);
      fds[count++] = {err_r.get(), POLLIN, 0};
    }
    if (child.pidfd() >= 0) fds[count++] = {child.pidfd(), POLLIN, 0};

    int ready =
        ::poll(fds.data(), count, static_cast<int>(std::min<long long>(wait.count(), 1 << 30)));
    if (ready < 0 && errno != EINTR) {
      // Should not happen; fall back to a short sleep so the loop cannot spin.
      ::usleep(10000);
    }
    if (out_index >= 0 && fds[out_index].revents != 0 && !drain(out_r.get(), on_stdout))
      out_r.reset();
    if (err_index >= 0 && fds[err_index].revents != 0 && !drain(err_r.get(), on_stderr))
      err_r.reset();

    if (child.try_reap(false)) {
      // What the child wrote is in the pipes now; what a process it left behind writes later
      // is not waited for.
      if (out_r) drain(out_r.get(), on_stdout);
      if (err_r) drain(err_r.get(), on_stderr);
    }
  }
  if (lines) {
    lines->finish();
    if (lines->stopped() && !terminating) outcome.stopped = true;
  }

  const int status = child.status();
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace quiva
