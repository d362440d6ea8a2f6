// The desktop of a program without a window (quiva-invoke, the tests): printing and opening
// fail with an io error that says so, bringing a window to the front does nothing.
#pragma once

#include <string>

#include "app/app_context.h"

namespace quiva {

class HeadlessDesktop final : public Desktop {
 public:
  // io "Nessun desktop: impossibile stampare <path> senza una finestra".
  Result<PrintOutcome> print_file(const std::string& path) override;
  // io "Nessun desktop: impossibile aprire <target> senza una finestra".
  Result<void> open_with_default_app(const std::string& target) override;
  void focus_main_window() override {}
};

}  // namespace quiva
