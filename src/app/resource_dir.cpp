#include "app/resource_dir.h"

#include <filesystem>
#include <system_error>

#include "core/system_error.h"

namespace quiva {

tl::expected<std::string, std::string> resolve_resource_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return tl::unexpected(system_error_text(ec));
  if (!exe.has_parent_path())
    return tl::unexpected(std::string("executable path has no parent folder"));
  return exe.parent_path().string();
}

}  // namespace quiva
