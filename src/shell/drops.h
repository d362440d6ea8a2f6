// Files dropped on the window: a drop of local files (a `text/uri-list` naming file:// URIs of
// this machine) is the shell's. The page gets "file-drop" {"paths": [...]} and WebKit never
// sees the drop, so it reaches neither the page's DOM nor a navigation, and the files open
// once. Every other drop (text into a field, links) stays WebKit's. The reading of the list and
// the bookkeeping of drags are FileDropTracker's (shell/file_drop.h).
#pragma once

#include <string_view>

#include "shell/shell_state.h"

namespace quiva::shell {

// Connects the drag handlers on `s->view`, before WebKit's own class handlers, which therefore
// still run unless a drop is taken over.
void watch_drops(Shell* s);

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds: drops `uri_list` on the window through the steps of a real drop, for tests that
// need an exact list without a second program dragging over the window. True when the drop was
// taken over.
bool feed_drop(Shell* s, std::string_view uri_list);
#endif

}  // namespace quiva::shell
