#include "shell/plugins/registry.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quiva::shell {

namespace {

constexpr std::string_view kPrefix = "plugin:";

struct SplitName {
  std::string_view family;
  std::string_view command;
};

std::optional<SplitName> split(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view rest = name.substr(kPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return SplitName{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace

void PluginCall::answer(const PluginResult& result) const {
  if (result)
    resolve(*result);
  else
    reject(result.error());
}

std::optional<std::string> PluginCall::text_arg(const char* key) const {
  if (args.is_object() && args.contains(key) && args[key].is_string())
    return args[key].get<std::string>();
  return std::nullopt;
}

void unsupported(const PluginCall& call) {
  call.reject(not_supported(call.name.substr(kPrefix.size())));
}

std::span<const PluginFamily* const> plugin_families() {
  static const std::array<const PluginFamily*, 16> families = {
      &app_plugin(),    &clipboard_plugin(), &deep_link_plugin(), &dialog_plugin(),
      &event_plugin(),  &fs_plugin(),        &image_plugin(),     &menu_plugin(),
      &opener_plugin(), &path_plugin(),      &resources_plugin(), &shell_plugin(),
      &tray_plugin(),   &updater_plugin(),   &webview_plugin(),   &window_plugin(),
  };
  return families;
}

PluginHandler find_plugin_handler(std::string_view name) {
  const auto parts = split(name);
  if (!parts) return nullptr;
  for (const PluginFamily* family : plugin_families()) {
    if (family->name != parts->family) continue;
    for (const PluginCommand& command : family->commands) {
      if (command.command == parts->command) return command.run;
    }
  }
  return nullptr;
}

std::vector<std::string> registered_plugin_commands() {
  std::vector<std::string> names;
  for (const PluginFamily* family : plugin_families()) {
    for (const PluginCommand& command : family->commands) {
      names.push_back(std::string(kPrefix) + std::string(family->name) + "|" +
                      std::string(command.command));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void run_plugin_command(Shell& shell, std::string_view name, const nlohmann::json& args,
                        Reply reply) {
  const auto parts = split(name);
  const PluginCall call{shell, name, parts ? parts->command : std::string_view(), args,
                        std::move(reply)};
  if (PluginHandler run = find_plugin_handler(name)) return run(call);
  unsupported(call);
}

}  // namespace quiva::shell
