// "plugin:webview|...": the one web view of the one window.
#include "shell/config.h"
#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

constexpr PluginCommand kCommands[] = {
    {"get_all_webviews",
     [](const PluginCall& c) {
       c.resolve(nlohmann::json::array(
           {{{"label", kMainWindow.label}, {"windowLabel", kMainWindow.label}}}));
     }},
    {"webview_position", unsupported},
    {"webview_size", unsupported},
};

}  // namespace

const PluginFamily& webview_plugin() {
  static constexpr PluginFamily family{"webview", kCommands};
  return family;
}

}  // namespace quiva::shell
