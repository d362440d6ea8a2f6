#include "shell/web_process_extension.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/resource_dir.h"
#include "core/logging.h"
#include "shell/config.h"

namespace quiva::shell {

void load_web_process_extension(WebKitWebContext* context) {
  const auto program_dir = resolve_resource_dir();
  if (!program_dir) return;
  const std::filesystem::path folder = std::filesystem::path(*program_dir) / kWebProcessFolder;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    log_target("quiva::shell").info("no web process library in {}", folder.string());
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  // Only the application's own page may ask the library for anything.
  const std::string origin(kAssetOrigin);
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(origin.c_str()));
}

}  // namespace quiva::shell
