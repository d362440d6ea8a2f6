// "plugin:app|...": the application's identity.
#include <string>

#include "shell/config.h"
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"

namespace quiva::shell {

namespace {

void none(const PluginCall& c) { c.resolve(nullptr); }

constexpr PluginCommand kCommands[] = {
    {"app_version_query",
     [](const PluginCall& c) {
       c.resolve("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                 std::to_string(webkit_get_minor_version()) + "." +
                 std::to_string(webkit_get_micro_version()));
     }},
    {"bundle_type", none},
    {"identifier", [](const PluginCall& c) { c.resolve(kIdentifier); }},
    {"name", [](const PluginCall& c) { c.resolve(kProductName); }},
    {"register_listener", none},
    {"remove_listener", none},
    {"supports_multiple_windows", [](const PluginCall& c) { c.resolve(false); }},
    {"version", [](const PluginCall& c) { c.resolve(kVersion); }},
};

}  // namespace

const PluginFamily& app_plugin() {
  static constexpr PluginFamily family{"app", kCommands};
  return family;
}

}  // namespace quiva::shell
