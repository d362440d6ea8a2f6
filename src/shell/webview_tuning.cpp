#include "shell/webview_tuning.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quiva::shell {

bool gpu_render_node_present(const std::filesystem::path& dri_dir) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

void prepare_webkit_environment(bool software) {
  if (software) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
}

}  // namespace quiva::shell
