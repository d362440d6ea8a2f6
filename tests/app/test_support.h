// Helpers shared by the app tests: a scratch folder and a capture of one log target.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/logging.h"

namespace quiva::testing_support {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiva-app-XXXXXX").string();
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
  // Creates an empty file (and its folders) below the scratch folder.
  std::string touch(const std::string& name) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + file.string());
    std::fclose(f);
    return file.string();
  }

 private:
  std::filesystem::path path_;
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
