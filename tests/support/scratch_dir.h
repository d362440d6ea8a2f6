// A scratch folder for one test, and the sorted listing of a folder.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quiva::testing_support {

// The names in `dir`, sorted; none when it cannot be read.
inline std::vector<std::string> list_dir(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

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

}  // namespace quiva::testing_support
