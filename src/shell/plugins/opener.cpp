// "plugin:opener|...": links and folders handed to the system's default applications.
#include <filesystem>

#include "shell/permissions.h"
#include "shell/plugins/registry.h"
#include "shell/window.h"

namespace quiva::shell {

namespace {

void open_url(const PluginCall& c) {
  auto url = c.text_arg("url");
  if (!url || !opener_url_allowed(*url))
    return c.reject("Not allowed to open url " + url.value_or(""));
  launch_default(*url);
  c.resolve(nullptr);
}

void reveal_item_in_dir(const PluginCall& c) {
  auto path = c.text_arg("path");
  if (!path || !std::filesystem::path(*path).is_absolute())
    return c.reject("invalid args: `path` must be an absolute path");
  gchar* uri =
      g_filename_to_uri(std::filesystem::path(*path).parent_path().c_str(), nullptr, nullptr);
  if (uri != nullptr) {
    launch_default(uri);
    g_free(uri);
  }
  c.resolve(nullptr);
}

constexpr PluginCommand kCommands[] = {
    {"open_url", open_url},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

const PluginFamily& opener_plugin() {
  static constexpr PluginFamily family{"opener", kCommands};
  return family;
}

}  // namespace quiva::shell
