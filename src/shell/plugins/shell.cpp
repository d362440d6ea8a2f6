// "plugin:shell|...": opening a web or mail link, by the shell plugin's URL rule.
#include "shell/permissions.h"
#include "shell/plugins/registry.h"
#include "shell/window.h"

namespace quiva::shell {

namespace {

void open(const PluginCall& c) {
  auto url = c.text_arg("path");
  if (!url || !shell_open_allowed(*url))
    return c.reject("Scoped shell IO error: unable to open " + url.value_or(""));
  launch_default(*url);
  c.resolve(nullptr);
}

constexpr PluginCommand kCommands[] = {
    {"open", open},
};

}  // namespace

const PluginFamily& shell_plugin() {
  static constexpr PluginFamily family{"shell", kCommands};
  return family;
}

}  // namespace quiva::shell
