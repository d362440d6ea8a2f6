// "plugin:path|...": path arithmetic and the application's folders (plugins/files.h).
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"

namespace quiva::shell {

namespace {

void run_path(const PluginCall& c) {
  c.answer(run_path_command(c.shell.config.folders, c.command, c.args));
}

constexpr PluginCommand kCommands[] = {
    {"basename", run_path}, {"dirname", run_path},
    {"extname", run_path},  {"is_absolute", run_path},
    {"join", run_path},     {"normalize", run_path},
    {"resolve", run_path},  {"resolve_directory", run_path},
};

}  // namespace

const PluginFamily& path_plugin() {
  static constexpr PluginFamily family{"path", kCommands};
  return family;
}

}  // namespace quiva::shell
