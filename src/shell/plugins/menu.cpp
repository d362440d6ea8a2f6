// "plugin:menu|...": native menus. Granted, without a meaning here yet: the page draws its own
// menus.
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"append", unsupported},
    {"create_default", unsupported},
    {"get", unsupported},
    {"insert", unsupported},
    {"is_checked", unsupported},
    {"is_enabled", unsupported},
    {"items", unsupported},
    {"new", unsupported},
    {"popup", unsupported},
    {"prepend", unsupported},
    {"remove", unsupported},
    {"remove_at", unsupported},
    {"set_accelerator", unsupported},
    {"set_as_app_menu", unsupported},
    {"set_as_help_menu_for_nsapp", unsupported},
    {"set_as_window_menu", unsupported},
    {"set_as_windows_menu_for_nsapp", unsupported},
    {"set_checked", unsupported},
    {"set_enabled", unsupported},
    {"set_icon", unsupported},
    {"set_text", unsupported},
    {"text", unsupported},
};

}  // namespace

const PluginFamily& menu_plugin() {
  static constexpr PluginFamily family{"menu", kCommands};
  return family;
}

}  // namespace quiva::shell
