// Helpers of the tests that link the core library: environment and working-directory overrides
// and a capture of one log target, beside the files and programs of support/test_files.h.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/logging.h"
#include "support/test_files.h"

namespace quiva::testing_support {

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class EnvOverride {
 public:
  EnvOverride(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~EnvOverride() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the working directory for the life of the object.
class CwdOverride {
 public:
  explicit CwdOverride(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CwdOverride() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CwdOverride(const CwdOverride&) = delete;
  CwdOverride& operator=(const CwdOverride&) = delete;

 private:
  std::filesystem::path old_;
};

// Collects the records of one log target as "level target message" while it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::string& target)
      : logger_(log_target(target)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    sink_->set_pattern("%l %n %v");
    logger_.sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_.sinks();
    std::erase(sinks, std::shared_ptr<spdlog::sinks::sink>(sink_));
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out = sink_->last_formatted();
    for (auto& line : out) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return out;
  }

 private:
  spdlog::logger& logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace quiva::testing_support
