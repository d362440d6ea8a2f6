#include "app/headless_desktop.h"

namespace quiva {

Result<Desktop::PrintOutcome> HeadlessDesktop::print_file(const std::string& path) {
  return fail(AppError::io("Nessun desktop: impossibile stampare " + path + " senza una finestra"));
}

Result<void> HeadlessDesktop::open_with_default_app(const std::string& target) {
  return fail(AppError::io("Nessun desktop: impossibile aprire " + target + " senza una finestra"));
}

}  // namespace quiva
