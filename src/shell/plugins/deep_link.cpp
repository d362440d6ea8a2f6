// "plugin:deep-link|...": the quiva:// link this start was given.
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"get_current",
     [](const PluginCall& c) {
       if (c.shell.start_links.empty()) return c.resolve(nullptr);
       c.resolve(c.shell.start_links);
     }},
};

}  // namespace

const PluginFamily& deep_link_plugin() {
  static constexpr PluginFamily family{"deep-link", kCommands};
  return family;
}

}  // namespace quiva::shell
