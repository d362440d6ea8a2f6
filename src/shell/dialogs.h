// The dialogs the page opens: the file chooser (open, save, folder) and the message box. Test
// builds answer them from a queue file instead of showing them (QUIVA_TEST_DIALOG_QUEUE: one
// JSON value per line, taken from the top; an empty queue answers null).
#pragma once

#include <nlohmann/json.hpp>

#include "app/dispatcher.h"
#include "shell/shell_state.h"

namespace quiva::shell {

// Shows the file chooser for "plugin:dialog|open" (`save` false) or "plugin:dialog|save" and
// answers through `reply` once the user has chosen: the path, a list of paths for "multiple",
// or null when cancelled. What is picked joins the file-system scope.
void file_dialog(Shell* s, Reply reply, bool save, const nlohmann::json& args);

// Shows the message box of "plugin:dialog|message" and answers null once it is closed.
void message_dialog(Shell* s, Reply reply, const nlohmann::json& args);

}  // namespace quiva::shell
