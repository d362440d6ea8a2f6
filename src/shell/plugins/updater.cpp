// "plugin:updater|...": updates. Granted, without a meaning until the update support arrives.
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"check", unsupported},
    {"download", unsupported},
    {"download_and_install", unsupported},
    {"install", unsupported},
};

}  // namespace

const PluginFamily& updater_plugin() {
  static constexpr PluginFamily family{"updater", kCommands};
  return family;
}

}  // namespace quiva::shell
