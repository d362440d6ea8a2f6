// What the page may call besides the application's own commands: the granted shell and plugin
// commands ("plugin:<plugin>|<command>") of window "main" on the asset origin, the file-system
// scope and the URL rules of the opener and shell plugins.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "system/app_folders.h"

namespace quiva::shell {

// Whether a bridge name is a shell or plugin command rather than one of the application's own.
bool is_plugin_command(std::string_view name);

// The granted shell and plugin commands ("plugin:<family>|<command>"), sorted. Each one has a
// handler in the registry of shell/plugins/registry.h (a test keeps the two in step).
std::span<const std::string_view> granted_plugin_commands();

// The refusal of a call that the grant does not cover: "<name> not allowed by ACL", or nothing
// when the call may run. Only window "main", and only a page of the application's own origin,
// holds a grant; the application's own commands need no grant but the same window and origin.
std::optional<std::string> check_grant(std::string_view name, std::string_view window_label,
                                       bool from_asset_origin);

// Makes a path from the page comparable with the scope: absolute, no ".." component, no
// symbolic link on any existing component; a path that does not exist yet keeps its missing
// tail. Refusals are io errors "forbidden path: <path>" with a reason after " (".
Result<std::filesystem::path> canonical_scope_path(std::string_view path);

// The file-system scope: the application's folders (each with everything below it), minus the
// web view's own storage and the native store file, plus what the user picked in a dialog
// during this run. Thread-safe.
class FsScope {
 public:
  explicit FsScope(system::AppFolders folders);

  // The canonical path when it is in the scope, else io "forbidden path: <path>".
  Result<std::filesystem::path> check(std::string_view path) const;

  // A file or folder the user picked; a folder allows its direct entries, or everything below
  // it when `recursive`.
  void allow_picked(const std::filesystem::path& path, bool is_dir, bool recursive);

  const system::AppFolders& folders() const { return folders_; }

 private:
  struct Picked {
    std::filesystem::path path;
    bool is_dir;
    bool recursive;
  };
  bool allows(const std::filesystem::path& canonical) const;

  system::AppFolders folders_;
  mutable std::mutex mutex_;
  std::vector<Picked> picked_;
};

// The opener's URL scope: mailto:, tel:, http:// and https:// links.
bool opener_url_allowed(std::string_view url);
// The shell plugin's open rule: http, https or mailto, no spaces.
bool shell_open_allowed(std::string_view url);
// Where the page's top frame may navigate itself: only within the asset origin.
bool is_asset_url(std::string_view url);
// Whether a media capture request of the page is granted: the microphone alone, asked by a page of
// the asset origin (dictation in the assistant). A camera, a screen (`video`) or another page is
// refused.
bool media_capture_allowed(std::string_view page_url, bool audio, bool video);
// A URL as the log may show it: without its query and fragment, which can carry an
// authorization code or a share token.
std::string loggable_uri(std::string_view url);

}  // namespace quiva::shell
