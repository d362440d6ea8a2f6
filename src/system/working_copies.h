// The private folder where the assistant's working copies of documents live while it edits them.
#pragma once

#include <filesystem>
#include <string>

#include "core/app_error.h"

namespace quiva::system {

// Makes (when missing) `base` and, below it, this run's folder, named by the process id, both
// with mode 0700, and removes the folders of earlier runs whose process is gone, with the copies
// in them. `base` must be a real folder (not a link) owned by the user, else nothing is made and
// the error names it. Returns this run's folder as the write check gives it.
[[nodiscard]] Result<std::string> prepare_working_copy_folder(const std::filesystem::path& base);

// prepare_working_copy_folder on "working" in the application's cache folder.
[[nodiscard]] Result<std::string> working_copy_folder();

}  // namespace quiva::system
