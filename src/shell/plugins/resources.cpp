// "plugin:resources|...": the page's native resource handles. Granted, without a meaning here: no
// command hands out a resource.
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"close", unsupported},
};

}  // namespace

const PluginFamily& resources_plugin() {
  static constexpr PluginFamily family{"resources", kCommands};
  return family;
}

}  // namespace quiva::shell
