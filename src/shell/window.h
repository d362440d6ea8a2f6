// The window "main": the GTK window with the web view, its hardening, the load and navigation
// policy, and handing links and folders to the system's default applications.
#pragma once

#include <string>

#include "shell/shell_state.h"

namespace quiva::shell {

// Creates the web context, the web view and the window, and loads the entry page; nothing when
// the window exists already. A hardening setting that does not take ends the process.
void create_window(Shell* s);

// Shows the window the first time it is called. create_window calls it before the web view
// exists, so the window stands in the page's background colour while the web process starts
// and the page loads.
void reveal_window(Shell* s);

// Brings the window to the front; nothing without a window.
void focus_main(Shell* s);

// Opens `uri` with the system's default application; false (and a warning in the log) when
// that fails.
bool launch_default(const std::string& uri);

}  // namespace quiva::shell
