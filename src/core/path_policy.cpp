#include "core/path_policy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/system_error.h"
#include "core/unicode.h"

namespace quiva {

namespace fs = std::filesystem;

namespace {

AppError refusal(std::string_view message) { return AppError::pdf(std::string(message)); }

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// An absolute path text without empty and "." components and without a trailing "/" (the root
// stays "/"). The text contains no ".." component.
std::string normalise_absolute(std::string_view absolute) {
  std::string out;
  for (std::string_view part : split_components(absolute)) {
    if (part.empty() || part == ".") continue;
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

// Whether text begins with prefix on a component boundary.
bool begins_at_boundary(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  if (text.size() == prefix.size()) return true;
  if (!prefix.empty() && prefix.back() == '/') return true;
  return text[prefix.size()] == '/';
}

std::string join(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += rest;
  return out;
}

// The forms of the home folder that canonical paths are compared with: the folder as given
// (normalised) and, when it resolves to something else, its canonical form, so that a home
// reached through a link still guards the files below it.
std::vector<std::string> home_forms() {
  std::vector<std::string> forms;
  auto home = home_dir();
  if (!home) return forms;
  std::string given = normalise_absolute(to_valid_utf8(*home));
  forms.push_back(given);
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::path(*home), ec);
  if (!ec) {
    std::string resolved = to_valid_utf8(canonical.native());
    if (resolved != given) forms.push_back(std::move(resolved));
  }
  return forms;
}

std::optional<std::string> system_zone(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kSystem = {"/etc",  "/boot", "/dev",
                                                              "/proc", "/sys",  "/run"};
  static constexpr std::array<std::string_view, 9> kPrograms = {
      "/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/snap"};
  for (std::string_view root : kSystem) {
    if (!begins_at_boundary(text, root)) continue;
    if (root == "/run" && begins_at_boundary(text, "/run/media")) break;
    return std::string(root);
  }
  for (std::string_view root : kPrograms) {
    if (begins_at_boundary(text, root)) return std::string(root);
  }
  if (begins_at_boundary(text, "/var") && !begins_at_boundary(text, "/var/tmp")) {
    return std::string("/var");
  }
  return std::nullopt;
}

std::optional<std::string> home_zone(std::string_view text, const std::vector<std::string>& homes) {
  static constexpr std::array<std::string_view, 4> kSecrets = {".ssh", ".aws", ".azure", ".kube"};
  static constexpr std::array<std::string_view, 2> kKeyStores = {".local/share/keyrings", ".gnupg"};
  if (homes.empty()) return std::nullopt;
  for (std::string_view name : kSecrets) {
    for (const std::string& home : homes) {
      if (begins_at_boundary(text, join(home, name))) return join(homes.front(), name);
    }
  }
  for (std::string_view name : kKeyStores) {
    for (const std::string& home : homes) {
      if (begins_at_boundary(text, join(home, name))) return join(homes.front(), name);
    }
  }
  return std::nullopt;
}

// The autostart folders of the user, with the folder to show as the label.
std::optional<std::string> autostart_zone(std::string_view text,
                                          const std::vector<std::string>& homes) {
  static constexpr std::array<std::string_view, 2> kNames = {"autostart", "systemd/user"};
  std::vector<std::pair<std::string, std::string>> folders;  // (compared, label)
  for (std::string_view name : kNames) {
    for (const std::string& home : homes) {
      folders.emplace_back(join(join(home, ".config"), name),
                           join(join(homes.front(), ".config"), name));
    }
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    const std::string config = normalise_absolute(to_valid_utf8(xdg));
    std::error_code ec;
    fs::path canonical = fs::canonical(fs::path(xdg), ec);
    for (std::string_view name : kNames) {
      folders.emplace_back(join(config, name), join(config, name));
      if (!ec)
        folders.emplace_back(join(to_valid_utf8(canonical.native()), name), join(config, name));
    }
  }
  for (const auto& [folder, label] : folders) {
    if (begins_at_boundary(text, folder)) return label;
  }
  return std::nullopt;
}

AppError denied(std::string_view prefix, std::string_view label) {
  std::string message(prefix);
  message += label;
  message += ')';
  return AppError::pdf(std::move(message));
}

bool is_link(const fs::path& p, std::error_code& ec) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return S_ISLNK(st.st_mode);
}

}  // namespace

AppError format_path_error(const std::error_code& error) {
  return AppError::pdf("Path non valido: " + system_error_text(error));
}

AppError missing_file_name_error() { return refusal(kMissingFileNameMessage); }

std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::string(home);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  }
}

fs::path temp_dir() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/')
    return fs::path(tmp);
  return fs::path("/tmp");
}

[[nodiscard]] Result<fs::path> validate_path(std::string_view path) {
  if (trim_white_space(path).empty()) return fail(refusal(kPathEmptyMessage));

  for (std::string_view part : split_components(path)) {
    if (part == "..") return fail(refusal(kPathDotDotMessage));
  }

  // The system's calls end a path at its first NUL byte: such a text names another file.
  if (path.find('\0') != std::string_view::npos) {
    return fail(format_path_error(std::make_error_code(std::errc::invalid_argument)));
  }

  std::string absolute;
  if (!path.empty() && path.front() == '/') {
    absolute = std::string(path);
  } else {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return fail(format_path_error(ec));
    absolute = join(cwd.native(), path);
  }
  // Dropping "." and empty components keeps the meaning (there is no ".." left) and makes the
  // last component the item itself, so that "link/" or "link/." is looked at as the link.
  const fs::path item(normalise_absolute(absolute));

  struct stat st {};
  if (::stat(item.c_str(), &st) == 0) {
    std::error_code ec;
    const bool link = is_link(item, ec);
    if (ec) return fail(format_path_error(ec));
    if (link) return fail(refusal(kPathSymlinkMessage));
    fs::path canonical = fs::canonical(item, ec);
    if (ec) return fail(format_path_error(ec));
    return canonical;
  }

  // The item cannot be reached following links. A link that is there but leads nowhere (or
  // loops) is not a new item: creating "it" would create its target, wherever that is.
  {
    std::error_code ec;
    if (is_link(item, ec)) return fail(refusal(kPathSymlinkMessage));
  }

  if (!item.has_parent_path() || item == item.root_path())
    return fail(refusal(kPathNoParentMessage));
  const fs::path parent = item.parent_path();
  std::error_code ec;
  const bool parent_link = is_link(parent, ec);
  if (ec) return fail(refusal(kParentMissingMessage));
  if (parent_link) return fail(refusal(kParentSymlinkMessage));
  fs::path canonical_parent = fs::canonical(parent, ec);
  if (ec) return fail(format_path_error(ec));
  const fs::path name = item.filename();
  if (name.empty()) return fail(missing_file_name_error());
  return canonical_parent / name;
}

std::optional<std::string> protected_zone_of(const fs::path& canonical) {
  const std::string text = to_valid_utf8(canonical.native());
  if (auto zone = system_zone(text)) return zone;
  return home_zone(text, home_forms());
}

[[nodiscard]] Result<std::string> check_read_path(std::string_view path) {
  auto canonical = validate_path(path);
  if (!canonical) return fail(canonical.error());
  if (auto zone = protected_zone_of(*canonical)) return fail(denied(kReadDeniedPrefix, *zone));
  return to_valid_utf8(canonical->native());
}

[[nodiscard]] Result<std::string> check_write_path(std::string_view path) {
  auto canonical = validate_path(path);
  if (!canonical) return fail(canonical.error());
  const std::string text = to_valid_utf8(canonical->native());
  if (auto zone = protected_zone_of(*canonical)) return fail(denied(kWriteDeniedPrefix, *zone));
  const std::vector<std::string> homes = home_forms();
  if (auto zone = autostart_zone(text, homes)) return fail(denied(kWriteDeniedPrefix, *zone));
  if (!homes.empty() && canonical->has_parent_path()) {
    const std::string parent = to_valid_utf8(canonical->parent_path().native());
    const std::string name = canonical->filename().native();
    if (is_valid_utf8(name) && !name.empty() && name.front() == '.') {
      for (const std::string& home : homes) {
        if (parent == home) return fail(denied(kWriteDeniedPrefix, text));
      }
    }
  }
  return text;
}

}  // namespace quiva
