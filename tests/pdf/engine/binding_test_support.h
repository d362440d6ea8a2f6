// Shared helpers of the binding and loader tests: small PDF files and the probe program run as
// a child process in a scratch folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace quiva::testing_support {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A PDF of the given object bodies (object k + 1 is bodies[k]); object 1 is the catalog.
// `xref_shift` moves every offset of the cross-reference table, breaking it on purpose;
// `trailer_extra` goes into the trailer dictionary as it is (a broken entry breaks the trailer).
inline std::string make_pdf(const std::vector<std::string>& bodies, long xref_shift = 0,
                            const std::string& trailer_extra = "") {
  return pdf_from_objects(
      bodies, {.version = "1.4", .xref_shift = xref_shift, .trailer_extra = trailer_extra});
}

// A well-formed document with `pages` empty pages.
inline std::string simple_pdf(int pages = 1) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return make_pdf(bodies);
}

inline std::string bin_dir() {
  const char* env = std::getenv("QUIVA_BIN_DIR");
  return env != nullptr && *env != '\0' ? env : QUIVA_BIN_DIR;
}

inline std::string support_dir() { return QUIVA_PDF_SUPPORT_DIR; }

inline std::string support_file(const std::string& name) { return support_dir() + "/" + name; }

// The real engine of this build, when it has been built.
inline std::optional<std::string> real_engine() {
  const std::string path = bin_dir() + "/libpdfium.so";
  if (fs::exists(path)) return path;
  return std::nullopt;
}

struct ChildRun {
  int status = -1;  // exit code; -1 for a signal or a time-out
  std::vector<std::string> lines;
};

// Runs `program` with `args` in `cwd`, with the environment changed by `env` (an empty value
// removes the variable), and collects its output lines. Killed after 30 seconds.
inline ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env,
                          const std::string& cwd = "/") {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [key, value] : env) {
      if (value.empty()) {
        ::unsetenv(key.c_str());
      } else {
        ::setenv(key.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::string output;
  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Drain what is left.
      ssize_t m;
      while ((m = ::read(fds[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(m));
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fds[0]);
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) run.lines.push_back(line);
  return run;
}

// A folder laid out for one probe run: app/ holds a copy of the probe (so the executable's
// folder is app/), and the test puts fake engines where it wants them.
class ProbeSandbox {
 public:
  ProbeSandbox() {
    app_ = dir_.make_dir("app");
    fs::copy_file(support_file("pdfium_probe"), app_ / "pdfium_probe");
  }

  const ScratchDir& dir() const { return dir_; }
  fs::path app() const { return app_; }

  // Puts a fake engine (libfake_pdfium_one.so, ...) into `folder` (relative to the sandbox)
  // under the name libpdfium.so; returns that path.
  std::string place(const std::string& fake, const std::string& folder) const {
    const fs::path target = dir_.make_dir(folder) / "libpdfium.so";
    fs::copy_file(support_file(fake), target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  // Runs the probe with the given steps. LD_LIBRARY_PATH is cleared unless `env` sets it.
  ChildRun run(const std::vector<std::string>& steps,
               std::map<std::string, std::string> env = {}) const {
    env.emplace("LD_LIBRARY_PATH", "");
    env.emplace("TMPDIR", dir_.str());
    return run_child((app_ / "pdfium_probe").string(), steps, env, cwd_.empty() ? "/" : cwd_);
  }

  void set_cwd(const std::string& cwd) { cwd_ = cwd; }
  void make_empty(const std::string& folder) const { dir_.make_dir(folder); }

 private:
  ScratchDir dir_;
  fs::path app_;
  std::string cwd_;
};

}  // namespace quiva::testing_support
