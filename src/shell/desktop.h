// The shell's Desktop (app/app_context.h): the print dialog, the default applications and the
// main window, for command bodies on any thread. Each call runs its GTK work on the main loop
// and waits for it; a call made on the main thread itself runs there at once (the print dialog
// then waits in a nested loop).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "app/app_context.h"
#include "shell/shell_state.h"

namespace quiva::shell {

class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(Shell& shell) : shell_(shell) {}

  // GtkPrintUnixDialog on the main window, then a print job that hands the PDF file itself to
  // the chosen printer: the printer must take PDF (CUPS printers do). Errors are io errors.
  Result<PrintOutcome> print_file(const std::string& path) override;
  // GtkPrintUnixDialog on the main window offering copies and page ranges; answers the chosen
  // CUPS printer, the copies and the pages (0-based) without printing. A printer that is no
  // CUPS queue (printing to a file) is refused (io error).
  Result<std::optional<PrintChoice>> choose_print(std::uint32_t page_count) override;
  // An absolute path is opened as its file:// URI; anything else must be a URL with a scheme.
  // GIO's default handler opens it (no window needed); the call returns once it is started.
  Result<void> open_with_default_app(const std::string& target) override;
  // Queued on the main loop; does not wait.
  void focus_main_window() override;

  // The main loop has ended: every call from now on, and every call still waiting for the loop,
  // fails with io "Nessuna finestra aperta: ...". Call before the dispatcher goes away.
  void close();

  template <typename T>
  using Done = std::function<void(Result<T>)>;

 private:
  // Runs `work` on the main loop and waits until it calls its Done (once), or the loop ends.
  template <typename T>
  Result<T> on_main_loop(std::function<void(Done<T>)> work, const std::string& what);

  Shell& shell_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
};

}  // namespace quiva::shell
