// The quiva program until the window lands: the start-up steps that need no window, then one
// line naming the PDF that the window would open.
#include <cstdio>
#include <string>
#include <vector>

#include "app/launch_args.h"
#include "app/pending_file.h"
#include "app/resource_dir.h"
#include "core/logging.h"
#include "pdf/pdfium.h"

int main(int argc, char** argv) {
  quiva::install_logging();
  quiva::log_target("quiva_desktop_lib").info("Quiva desktop starting");

  auto& pdfium_log = quiva::log_target("quiva::pdfium");
  if (auto dir = quiva::resolve_resource_dir()) {
    pdfium_log.info("resource dir: {}", *dir);
    quiva::register_pdfium_dir({*dir});
  } else {
    pdfium_log.warn("resource dir non risolta: {}", dir.error());
  }

  quiva::PendingFile pending;
  quiva::scan_startup_args(std::vector<std::string>(argv, argv + argc), pending);

  const auto path = quiva::take_pending_path(pending);
  std::printf("quiva: the window is not built yet; pending PDF: %s\n",
              path ? path->c_str() : "(none)");
  return 0;
}
