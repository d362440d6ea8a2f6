// "plugin:fs|...": the page's file access inside the scope (plugins/files.h does the work).
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"

namespace quiva::shell {

namespace {

void run_fs(const PluginCall& c) { c.answer(run_fs_command(*c.shell.scope, c.command, c.args)); }

constexpr PluginCommand kCommands[] = {
    {"copy_file", run_fs},
    {"create", run_fs},
    {"exists", run_fs},
    {"mkdir", run_fs},
    {"read_dir", run_fs},
    {"read_file", run_fs},
    {"read_text_file", run_fs},
    {"remove", run_fs},
    {"rename", run_fs},
    {"truncate", run_fs},
    {"write_file", run_fs},
    {"write_text_file", run_fs},
    // The resource-handle commands have no use in this shell.
    {"ftruncate", unsupported},
    {"read_text_file_lines", unsupported},
    {"read_text_file_lines_next", unsupported},
    {"write", unsupported},
};

}  // namespace

const PluginFamily& fs_plugin() {
  static constexpr PluginFamily family{"fs", kCommands};
  return family;
}

}  // namespace quiva::shell
