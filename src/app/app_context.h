// What command bodies may reach besides their arguments: the application's event channel, its
// managed states, its resource folder and the desktop around the window.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/pending_file.h"
#include "core/app_error.h"
#include "core/progress.h"
#include "pdf/print/print.h"
#include "services/callback.h"
#include "services/sign_in.h"

namespace quiva {

// Sends one event to every window and listener of the application. May be called from any
// thread; the window decides how it reaches its main loop.
using EventEmitter =
    std::function<void(const std::string& name, const nlohmann::ordered_json& payload)>;

// The process-wide states under the application's management: created once at start, alive
// until the process ends. Commands take the lock of each state themselves.
struct ManagedStates {
  PendingFile pending_file;
  auth::PendingLogin pending_login;  // the browser sign-in under way
  // Where the sign-in service is: the build's origin; only the application built for the
  // window tests puts a loopback one here at start.
  auth::AuthConfig auth_config = auth::build_auth_config();
};

// What command bodies may ask of the desktop: the window's print dialog, the system's default
// applications and the main window itself. The shell implements it on its window; a program
// without a window uses HeadlessDesktop (app/headless_desktop.h). Every member may be called
// from any thread, the dispatcher's workers included, and returns once the work is done (the
// print dialog: once the user has answered it and the file is handed to the printer).
class Desktop {
 public:
  enum class PrintOutcome { Printed, Cancelled };

  virtual ~Desktop() = default;

  // Shows the print dialog for the file at `path` (a PDF) and prints it on the printer the
  // user picks: Printed, or Cancelled when the dialog is dismissed. An error when there is no
  // window, the printer cannot take the file or the print job fails.
  virtual Result<PrintOutcome> print_file(const std::string& path) = 0;
  // Shows the print dialog for a document of `page_count` pages and answers with what the user
  // chose (printer, copies, pages), or nullopt when the dialog is dismissed; the printing
  // itself is left to the caller. The default answers an io error: no dialog to show.
  virtual Result<std::optional<PrintChoice>> choose_print(std::uint32_t page_count) {
    return fail(AppError::io("Nessun desktop: impossibile mostrare la finestra di stampa"));
  }
  // Opens `target`, an absolute path or a URL, with the system's default application for it.
  virtual Result<void> open_with_default_app(const std::string& target) = 0;
  // Brings the main window to the front; nothing when there is no window.
  virtual void focus_main_window() = 0;
};

struct AppContext {
  AppContext(EventEmitter emit_events, ManagedStates& managed_states, std::string resources,
             Desktop& system_desktop)
      : emit(std::move(emit_events)),
        states(managed_states),
        resource_dir(std::move(resources)),
        desktop(system_desktop),
        progress(emit) {}

  EventEmitter emit;
  ManagedStates& states;
  // The folder of the resources shipped with the application; empty when it is unknown.
  std::string resource_dir;
  Desktop& desktop;
  // Where a long body reports its progress ("ocr-progress", "compare-progress",
  // "batch-progress"): the same channel as `emit`, with the payloads built for the body.
  ProgressSink progress;
};

}  // namespace quiva
