// The plugin commands of the shell ("plugin:<family>|<command>"), in one registry: each family
// has its own file in this folder and lists its commands there with their handlers; the
// registry below lists the families. Whether the page may call a command at all is the grant's
// business (shell/permissions.h), checked before a handler runs; the test of this folder keeps
// the grant and the registry in step.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.h"
#include "shell/plugins/files.h"

namespace quiva::shell {

struct Shell;

// One call of a plugin command, on the GTK main thread. The handler answers through `reply`
// exactly once, at once or later (a dialog answers when the user has chosen).
struct PluginCall {
  Shell& shell;
  std::string_view name;     // "plugin:fs|read_file"
  std::string_view command;  // "read_file"
  const nlohmann::json& args;
  Reply reply;

  void resolve(const nlohmann::json& value) const { reply(true, value.dump()); }
  // Rejects with the plain string `text`.
  void reject(const std::string& text) const { reply(false, nlohmann::json(text).dump()); }
  void answer(const PluginResult& result) const;
  // The string argument `key`, or nothing when it is absent or not a string.
  std::optional<std::string> text_arg(const char* key) const;
};

using PluginHandler = void (*)(const PluginCall& call);

struct PluginCommand {
  std::string_view command;  // the part after "|"
  PluginHandler run;
};

struct PluginFamily {
  std::string_view name;  // the part between "plugin:" and "|"
  std::span<const PluginCommand> commands;
};

// The handler of the commands that are granted but mean nothing in this shell (the tray, the
// menus, images, the updater's separate download and install): rejects with
// not_supported("<family>|<command>").
void unsupported(const PluginCall& call);

// The families, one per file of this folder.
const PluginFamily& app_plugin();
const PluginFamily& clipboard_plugin();
const PluginFamily& deep_link_plugin();
const PluginFamily& dialog_plugin();
const PluginFamily& event_plugin();
const PluginFamily& fs_plugin();
const PluginFamily& image_plugin();
const PluginFamily& menu_plugin();
const PluginFamily& opener_plugin();
const PluginFamily& path_plugin();
const PluginFamily& resources_plugin();
const PluginFamily& shell_plugin();
const PluginFamily& tray_plugin();
const PluginFamily& updater_plugin();
const PluginFamily& webview_plugin();
const PluginFamily& window_plugin();

// Every family of the registry.
std::span<const PluginFamily* const> plugin_families();

// The handler registered for the full name ("plugin:fs|read_file"), or nothing.
PluginHandler find_plugin_handler(std::string_view name);

// Every registered name ("plugin:<family>|<command>"), sorted.
std::vector<std::string> registered_plugin_commands();

// Runs one granted plugin command: its handler, or, for a name the registry does not know,
// the rejection not_supported("<family>|<command>").
void run_plugin_command(Shell& shell, std::string_view name, const nlohmann::json& args,
                        Reply reply);

}  // namespace quiva::shell
