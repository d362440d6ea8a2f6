// "plugin:image|...": images made by the page. Granted, without a meaning here yet; image|from_path
// is deliberately not granted (it would read any file, bypassing the fs scope).
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"from_bytes", unsupported},
    {"new", unsupported},
    {"rgba", unsupported},
    {"size", unsupported},
};

}  // namespace

const PluginFamily& image_plugin() {
  static constexpr PluginFamily family{"image", kCommands};
  return family;
}

}  // namespace quiva::shell
