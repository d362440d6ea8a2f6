// Files and programs for the tests: a scratch folder, whole-file reads and writes, and a runner
// of programs (or shell command lines) that captures their exit code and output. Header-only
// and free of the project's sources, so that every test program can use it, the engine tests
// (which link no project library) included.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quiva::testing_support {

// ---------------------------------------------------------------------------------------------
// Whole files

// Writes `bytes` to `path` (replacing it), creating its folders first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `dir`, sorted; none when it cannot be read.
inline std::vector<std::string> list_dir(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------------
// A scratch folder

// A fresh folder under /tmp (canonical), removed with everything in it at the end. Always under
// /tmp, so that tests which change TMPDIR do not move it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/quiva-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str(const std::string& name = "") const {
    return name.empty() ? path_.string() : (path_ / name).string();
  }
  std::string operator/(const std::string& rest) const { return (path_ / rest).string(); }
  // Creates a folder (and its parents) below the scratch folder.
  std::filesystem::path make_dir(const std::string& name) const {
    std::filesystem::create_directories(path_ / name);
    return path_ / name;
  }
  // Writes a file (and its folders) below the scratch folder; returns its path.
  std::string write(const std::string& name, std::string_view bytes) const {
    write_file(path_ / name, bytes);
    return (path_ / name).string();
  }
  // Creates an empty file (and its folders) below the scratch folder.
  std::string touch(const std::string& name) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + file.string());
    std::fclose(f);
    return file.string();
  }
  // The names in the folder, sorted.
  std::vector<std::string> names() const { return list_dir(path_); }

 private:
  std::filesystem::path path_;
};

// ---------------------------------------------------------------------------------------------
// Programs

// `s` as one word of a shell command line.
inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Where the standard error of a program goes.
enum class Stderr {
  kSeparate,  // into RunResult::errors
  kMerged,    // into RunResult::output, interleaved with the standard output
  kDiscarded,
  kInherited,  // the test's own standard error
};

struct RunOptions {
  // Changes of the environment; an empty value removes the variable.
  std::map<std::string, std::string> env;
  std::string cwd;  // the test's own when empty
  Stderr stderr_to = Stderr::kSeparate;
  // Killed (status -1) after this long.
  std::chrono::milliseconds timeout = std::chrono::minutes(5);
  // RLIMIT_AS of the child, in bytes.
  std::optional<rlim_t> address_limit;
};

struct RunResult {
  int status = -1;  // exit code; -1 when it could not start, was killed or timed out
  bool timed_out = false;
  std::string output;              // the standard output
  std::string errors;              // the standard error, when kept apart
  std::vector<std::string> lines;  // `output` split into lines, without their ends

  bool ok() const { return status == 0; }
};

// Runs `program` (found on PATH when it has no slash) with `args`; the standard input is
// /dev/null. A child that cannot change to `cwd` exits 126, one that cannot start 127.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {}) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  const bool separate = options.stderr_to == Stderr::kSeparate;
  if (::pipe(out_pipe) != 0) return result;
  if (separate && ::pipe(err_pipe) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    switch (options.stderr_to) {
      case Stderr::kSeparate:
        ::dup2(err_pipe[1], 2);
        break;
      case Stderr::kMerged:
        ::dup2(out_pipe[1], 2);
        break;
      case Stderr::kDiscarded:
        ::dup2(null_fd, 2);
        break;
      case Stderr::kInherited:
        break;
    }
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], null_fd})
      if (fd > 2) ::close(fd);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [key, value] : options.env) {
      if (value.empty())
        ::unsetenv(key.c_str());
      else
        ::setenv(key.c_str(), value.c_str(), 1);
    }
    if (options.address_limit) {
      const rlimit lim{*options.address_limit, *options.address_limit};
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(125);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  if (separate) ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(out_pipe[0]);
    if (separate) ::close(err_pipe[0]);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  std::vector<pollfd> fds = {{out_pipe[0], POLLIN, 0}};
  if (separate) fds.push_back({err_pipe[0], POLLIN, 0});
  std::string* sinks[2] = {&result.output, &result.errors};
  std::size_t open_fds = fds.size();
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int n =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);

  int status = 0;
  if (result.timed_out) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    // The pipes are closed; a child that closed them early may still run until the deadline.
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return result;
      if (std::chrono::steady_clock::now() > deadline) {
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(2000);
    }
  }
  result.status = !result.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(result.output);
  std::string line;
  while (std::getline(in, line)) result.lines.push_back(line);
  return result;
}

// Runs a command line through /bin/sh.
inline RunResult run_shell(const std::string& command, const RunOptions& options = {}) {
  return run_program("/bin/sh", {"-c", command}, options);
}

// Whether a program of that name is on PATH.
inline bool have_tool(const std::string& name) {
  return run_shell("command -v " + quote(name), {.stderr_to = Stderr::kDiscarded}).ok();
}

}  // namespace quiva::testing_support
