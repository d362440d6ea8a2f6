// The window "main": the GTK window with the web view, its hardening, the load and navigation
// policy, and handing links and folders to the system's default applications.
#pragma once

#include <string>

#include "shell/shell_state.h"

namespace quiva::shell {

// Creates the web context, the web view and the window, and loads the entry page; nothing when
// the window exists already. A hardening setting that does not take ends the process.
void create_window(Shell* s);

// Shows the window the first time it is called: when the page makes its first call, which it
// does once its interface is drawn, or after kRevealDeadlineMs at the latest, so that the
// window never stands empty while the web process starts and the page loads.
void reveal_window(Shell* s);
inline constexpr unsigned kRevealDeadlineMs = 1500;

// Brings the window to the front; nothing without a window.
void focus_main(Shell* s);

// Opens `uri` with the system's default application; false (and a warning in the log) when
// that fails.
bool launch_default(const std::string& uri);

}  // namespace quiva::shell
