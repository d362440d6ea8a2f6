// "plugin:dialog|...": the file chooser and the message box (shell/dialogs.h).
#include "shell/dialogs.h"
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"message", [](const PluginCall& c) { message_dialog(&c.shell, c.reply, c.args); }},
    {"open", [](const PluginCall& c) { file_dialog(&c.shell, c.reply, false, c.args); }},
    {"save", [](const PluginCall& c) { file_dialog(&c.shell, c.reply, true, c.args); }},
};

}  // namespace

const PluginFamily& dialog_plugin() {
  static constexpr PluginFamily family{"dialog", kCommands};
  return family;
}

}  // namespace quiva::shell
