// Shared helpers of the binding and loader tests: the probe program run as a child process in a
// scratch folder (the PDFs come from support/pdf_builder.h, the runner from
// support/test_files.h).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva::testing_support {

namespace fs = std::filesystem;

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
  RunResult run(const std::vector<std::string>& steps,
                std::map<std::string, std::string> env = {}) const {
    env.emplace("LD_LIBRARY_PATH", "");
    env.emplace("TMPDIR", dir_.str());
    return run_program((app_ / "pdfium_probe").string(), steps,
                       {.env = std::move(env),
                        .cwd = cwd_.empty() ? "/" : cwd_,
                        .stderr_to = Stderr::kInherited,
                        .timeout = std::chrono::seconds(30)});
  }

  void set_cwd(const std::string& cwd) { cwd_ = cwd; }
  void make_empty(const std::string& folder) const { dir_.make_dir(folder); }

 private:
  ScratchDir dir_;
  fs::path app_;
  std::string cwd_;
};

}  // namespace quiva::testing_support
