// "plugin:tray|...": the tray icon. Granted, without a meaning here yet.
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"get_by_id", unsupported},
    {"new", unsupported},
    {"remove_by_id", unsupported},
    {"set_icon", unsupported},
    {"set_icon_as_template", unsupported},
    {"set_icon_with_as_template", unsupported},
    {"set_menu", unsupported},
    {"set_show_menu_on_left_click", unsupported},
    {"set_temp_dir_path", unsupported},
    {"set_title", unsupported},
    {"set_tooltip", unsupported},
    {"set_visible", unsupported},
};

}  // namespace

const PluginFamily& tray_plugin() {
  static constexpr PluginFamily family{"tray", kCommands};
  return family;
}

}  // namespace quiva::shell
