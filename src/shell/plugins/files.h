// The work of the file-system and path plugins, without GTK: the page's own file access,
// limited to the scope of FsScope, and path arithmetic. Plain functions, callable on any
// thread; plugins/fs.cpp and plugins/path.cpp register the commands.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "shell/permissions.h"

namespace quiva::shell {

// A plugin command's outcome: its JSON value, or the refusal text the page's promise rejects
// with.
using PluginResult = tl::expected<nlohmann::json, std::string>;

// `command` is the part after "plugin:fs|". Every path argument passes the scope first.
PluginResult run_fs_command(const FsScope& scope, std::string_view command,
                            const nlohmann::json& args);

// `command` is the part after "plugin:path|".
PluginResult run_path_command(const system::AppFolders& folders, std::string_view command,
                              const nlohmann::json& args);

// "<plugin>|<command> is not supported by this shell".
std::string not_supported(std::string_view name);

}  // namespace quiva::shell
