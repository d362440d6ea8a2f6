#include "shell/permissions.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <regex>

#include "shell/config.h"

namespace quiva::shell {

namespace fs = std::filesystem;

namespace {

// The granted shell and plugin commands, sorted for binary search. Deliberately absent although
// a default set would carry them: image|from_path (reads any file, bypassing the fs scope) and
// webview|internal_toggle_devtools (developer tools stay off).
constexpr std::array<std::string_view, 124> kGranted = [] {
  std::array<std::string_view, 124> a{
      "plugin:app|app_version_query",
      "plugin:app|bundle_type",
      "plugin:app|identifier",
      "plugin:app|name",
      "plugin:app|register_listener",
      "plugin:app|remove_listener",
      "plugin:app|supports_multiple_windows",
      "plugin:app|version",
      "plugin:clipboard-manager|write_text",
      "plugin:deep-link|get_current",
      "plugin:dialog|message",
      "plugin:dialog|open",
      "plugin:dialog|save",
      "plugin:event|emit",
      "plugin:event|emit_to",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:fs|copy_file",
      "plugin:fs|create",
      "plugin:fs|exists",
      "plugin:fs|ftruncate",
      "plugin:fs|mkdir",
      "plugin:fs|read_dir",
      "plugin:fs|read_file",
      "plugin:fs|read_text_file",
      "plugin:fs|read_text_file_lines",
      "plugin:fs|read_text_file_lines_next",
      "plugin:fs|remove",
      "plugin:fs|rename",
      "plugin:fs|truncate",
      "plugin:fs|write",
      "plugin:fs|write_file",
      "plugin:fs|write_text_file",
      "plugin:image|from_bytes",
      "plugin:image|new",
      "plugin:image|rgba",
      "plugin:image|size",
      "plugin:menu|append",
      "plugin:menu|create_default",
      "plugin:menu|get",
      "plugin:menu|insert",
      "plugin:menu|is_checked",
      "plugin:menu|is_enabled",
      "plugin:menu|items",
      "plugin:menu|new",
      "plugin:menu|popup",
      "plugin:menu|prepend",
      "plugin:menu|remove",
      "plugin:menu|remove_at",
      "plugin:menu|set_accelerator",
      "plugin:menu|set_as_app_menu",
      "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|set_as_window_menu",
      "plugin:menu|set_as_windows_menu_for_nsapp",
      "plugin:menu|set_checked",
      "plugin:menu|set_enabled",
      "plugin:menu|set_icon",
      "plugin:menu|set_text",
      "plugin:menu|text",
      "plugin:opener|open_url",
      "plugin:opener|reveal_item_in_dir",
      "plugin:path|basename",
      "plugin:path|dirname",
      "plugin:path|extname",
      "plugin:path|is_absolute",
      "plugin:path|join",
      "plugin:path|normalize",
      "plugin:path|resolve",
      "plugin:path|resolve_directory",
      "plugin:resources|close",
      "plugin:shell|open",
      "plugin:tray|get_by_id",
      "plugin:tray|new",
      "plugin:tray|remove_by_id",
      "plugin:tray|set_icon",
      "plugin:tray|set_icon_as_template",
      "plugin:tray|set_icon_with_as_template",
      "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click",
      "plugin:tray|set_temp_dir_path",
      "plugin:tray|set_title",
      "plugin:tray|set_tooltip",
      "plugin:tray|set_visible",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|download_and_install",
      "plugin:updater|install",
      "plugin:webview|get_all_webviews",
      "plugin:webview|webview_position",
      "plugin:webview|webview_size",
      "plugin:window|activity_name",
      "plugin:window|available_monitors",
      "plugin:window|close",
      "plugin:window|current_monitor",
      "plugin:window|cursor_position",
      "plugin:window|get_all_windows",
      "plugin:window|inner_position",
      "plugin:window|inner_size",
      "plugin:window|internal_toggle_maximize",
      "plugin:window|is_always_on_top",
      "plugin:window|is_closable",
      "plugin:window|is_decorated",
      "plugin:window|is_enabled",
      "plugin:window|is_focused",
      "plugin:window|is_fullscreen",
      "plugin:window|is_maximizable",
      "plugin:window|is_maximized",
      "plugin:window|is_minimizable",
      "plugin:window|is_minimized",
      "plugin:window|is_resizable",
      "plugin:window|is_visible",
      "plugin:window|minimize",
      "plugin:window|monitor_from_point",
      "plugin:window|outer_position",
      "plugin:window|outer_size",
      "plugin:window|primary_monitor",
      "plugin:window|scale_factor",
      "plugin:window|scene_identifier",
      "plugin:window|set_focus",
      "plugin:window|set_fullscreen",
      "plugin:window|start_dragging",
      "plugin:window|theme",
      "plugin:window|title",
      "plugin:window|toggle_maximize",
  };
  std::sort(a.begin(), a.end());
  return a;
}();

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool within(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

AppError forbidden(std::string_view path, std::string_view reason = {}) {
  std::string message = "forbidden path: " + std::string(path);
  if (!reason.empty()) message += " (" + std::string(reason) + ")";
  return AppError::io(std::move(message));
}

}  // namespace

bool is_plugin_command(std::string_view name) { return starts_with(name, "plugin:"); }

std::span<const std::string_view> granted_plugin_commands() { return kGranted; }

std::optional<std::string> check_grant(std::string_view name, std::string_view window_label,
                                       bool from_asset_origin) {
  const bool own_window = window_label == kMainWindow.label && from_asset_origin;
  if (own_window &&
      (!is_plugin_command(name) || std::binary_search(kGranted.begin(), kGranted.end(), name))) {
    return std::nullopt;
  }
  return std::string(name) + " not allowed by ACL";
}

Result<fs::path> canonical_scope_path(std::string_view text) {
  if (text.empty()) return fail(forbidden(text, "empty path"));
  const fs::path given{std::string(text)};
  if (!given.is_absolute()) return fail(forbidden(text, "not absolute"));
  for (const auto& part : given) {
    if (part == "..") return fail(forbidden(text, "'..' component"));
  }
  // Walk the components: every one that exists must be a real folder or file, not a link.
  fs::path walked = "/";
  bool missing = false;
  for (const auto& part : given.relative_path()) {
    if (part.empty() || part == ".") continue;
    walked /= part;
    if (missing) continue;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) != 0) {
      missing = true;
      continue;
    }
    if (S_ISLNK(st.st_mode)) return fail(forbidden(text, "symbolic link"));
  }
  return walked;
}

FsScope::FsScope(system::AppFolders folders) : folders_(std::move(folders)) {}

bool FsScope::allows(const fs::path& p) const {
  // Deny wins: the web view's storage and the native store are never the page's.
  if (within(p, folders_.webkit_data()) || within(p, folders_.webkit_cache()) ||
      p == folders_.store_file()) {
    return false;
  }
  for (const fs::path* folder :
       {&folders_.config, &folders_.data, &folders_.cache, &folders_.log}) {
    if (within(p, *folder)) return true;
  }
  std::lock_guard lock(mutex_);
  for (const Picked& picked : picked_) {
    if (p == picked.path) return true;
    if (picked.is_dir && within(p, picked.path) &&
        (picked.recursive || p.parent_path() == picked.path)) {
      return true;
    }
  }
  return false;
}

Result<fs::path> FsScope::check(std::string_view path) const {
  auto canonical = canonical_scope_path(path);
  if (!canonical) return canonical;
  if (!allows(*canonical)) return fail(forbidden(path));
  return canonical;
}

void FsScope::allow_picked(const fs::path& path, bool is_dir, bool recursive) {
  auto canonical = canonical_scope_path(path.string());
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  picked_.push_back({*canonical, is_dir, recursive});
}

bool opener_url_allowed(std::string_view url) {
  return starts_with(url, "mailto:") || starts_with(url, "tel:") || starts_with(url, "http://") ||
         starts_with(url, "https://");
}

bool shell_open_allowed(std::string_view url) {
  static const std::regex pattern{std::string(kShellOpenPattern)};
  return std::regex_match(url.begin(), url.end(), pattern);
}

bool is_asset_url(std::string_view url) {
  const std::string origin = std::string(kAssetOrigin) + "/";
  return starts_with(url, origin);
}

bool media_capture_allowed(std::string_view page_url, bool audio, bool video) {
  return audio && !video && is_asset_url(page_url);
}

std::string loggable_uri(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

}  // namespace quiva::shell
