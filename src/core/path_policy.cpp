#include "core/path_policy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <span>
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

// The folder that stands for "/" in the system and program zones: empty (the real root) except
// in tests.
std::string& zone_root() {
  static std::string root;
  return root;
}

std::string under_root(std::string_view name) { return zone_root() + std::string(name); }

constexpr std::array<std::string_view, 6> kSystemFolders = {"/etc",  "/boot", "/dev",
                                                            "/proc", "/sys",  "/run"};
constexpr std::array<std::string_view, 9> kProgramFolders = {
    "/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/snap"};

// The places below /run that hold the user's own files: removable media, and the GVFS mounts
// (network shares, phones) and portal documents of the user running the program.
bool user_place_in_run(std::string_view text) {
  if (begins_at_boundary(text, under_root("/run/media"))) return true;
  const std::string user = under_root("/run/user/") + std::to_string(::getuid());
  return begins_at_boundary(text, user + "/gvfs") || begins_at_boundary(text, user + "/doc");
}

std::optional<std::string> system_zone(std::string_view text) {
  for (std::string_view root : kSystemFolders) {
    if (!begins_at_boundary(text, under_root(root))) continue;
    if (root == "/run" && user_place_in_run(text)) break;
    return under_root(root);
  }
  for (std::string_view root : kProgramFolders) {
    if (begins_at_boundary(text, under_root(root))) return under_root(root);
  }
  if (begins_at_boundary(text, under_root("/var")) &&
      !begins_at_boundary(text, under_root("/var/tmp"))) {
    return under_root("/var");
  }
  return std::nullopt;
}

// Whether text lies in a form of the user's home folder that the system and program zones give
// way to (image-based systems keep homes in /var/home). A home that is the root folder, a zone
// root itself or a folder below /etc, /boot, /dev, /proc, /sys or /run frees nothing.
bool inside_own_home(std::string_view text, const std::vector<std::string>& homes) {
  const std::string root = zone_root().empty() ? std::string("/") : zone_root();
  for (const std::string& home : homes) {
    if (home == root || !begins_at_boundary(text, home)) continue;
    if (auto zone = system_zone(home); zone && *zone == home) continue;
    bool in_system_folder = false;
    for (std::string_view folder : kSystemFolders) {
      if (begins_at_boundary(home, under_root(folder))) in_system_folder = true;
    }
    if (!in_system_folder) return true;
  }
  return false;
}

// A folder that zone patterns are taken from: the text compared with canonical paths and the
// text its labels begin with.
struct Base {
  std::string compared;
  std::string label;
};

// The forms of a folder of the user: rest below every form of the home folder (labelled from
// the home as given) and, when variable names an absolute folder, that folder as given and
// canonical (both labelled as given). An empty rest is the home folder itself.
std::vector<Base> user_folders(const std::vector<std::string>& homes, std::string_view rest,
                               const char* variable = nullptr) {
  std::vector<Base> bases;
  for (const std::string& home : homes) {
    if (rest.empty()) {
      bases.push_back({home, homes.front()});
    } else {
      bases.push_back({join(home, rest), join(homes.front(), rest)});
    }
  }
  if (variable == nullptr) return bases;
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    const std::string given = normalise_absolute(to_valid_utf8(value));
    bases.push_back({given, given});
    std::error_code ec;
    fs::path canonical = fs::canonical(fs::path(value), ec);
    if (!ec && canonical.native() != given) {
      bases.push_back({to_valid_utf8(canonical.native()), given});
    }
  }
  return bases;
}

// SQLite keeps rows of a store file in side files next to it while it is open.
bool is_side_file_of(std::string_view name, std::string_view file) {
  if (name.substr(0, file.size()) != file) return false;
  const std::string_view suffix = name.substr(file.size());
  return suffix == "-journal" || suffix == "-wal" || suffix == "-shm";
}

// The label of the zone that pattern names below base when text lies in it, or nothing. The
// pattern is a relative path whose "*" components stand for any one name; when side_files is
// set, its last component also matches the SQLite side files of that name. The label is the
// base's label joined with the names matched (the store file's own name for a side file).
std::optional<std::string> zone_below(std::string_view text, const Base& base,
                                      std::string_view pattern, bool side_files = false) {
  if (!begins_at_boundary(text, base.compared) || text.size() == base.compared.size()) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(base.compared.size());
  if (rest.front() == '/') rest.remove_prefix(1);
  const std::vector<std::string_view> names = split_components(rest);
  const std::vector<std::string_view> wanted = split_components(pattern);
  if (names.size() < wanted.size()) return std::nullopt;
  std::string label = base.label;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool last = i + 1 == wanted.size();
    bool matches = wanted[i] == "*" ? !names[i].empty() : names[i] == wanted[i];
    if (!matches && last && side_files) matches = is_side_file_of(names[i], wanted[i]);
    if (!matches) return std::nullopt;
    label = join(label, wanted[i] == "*" ? names[i] : wanted[i]);
  }
  return label;
}

std::optional<std::string> zone_in(std::string_view text, const std::vector<Base>& bases,
                                   std::span<const std::string_view> patterns,
                                   bool side_files = false) {
  for (std::string_view pattern : patterns) {
    for (const Base& base : bases) {
      if (auto label = zone_below(text, base, pattern, side_files)) return label;
    }
  }
  return std::nullopt;
}

// Secrets and key stores below the home folder.
constexpr std::array<std::string_view, 10> kHomeSecrets = {".ssh",
                                                           ".aws",
                                                           ".azure",
                                                           ".kube",
                                                           ".local/share/keyrings",
                                                           ".gnupg",
                                                           ".netrc",
                                                           ".git-credentials",
                                                           ".docker/config.json",
                                                           ".password-store"};

// The folders of the Mozilla programs (native, Snap and Flatpak) below the home folder, and the
// key, password and cookie stores in each of their profiles ("*" is a profile).
constexpr std::array<std::string_view, 6> kMozillaProfiles = {
    ".mozilla/firefox",
    "snap/firefox/common/.mozilla/firefox",
    ".var/app/org.mozilla.firefox/.mozilla/firefox",
    ".thunderbird",
    "snap/thunderbird/common/.thunderbird",
    ".var/app/org.mozilla.Thunderbird/.thunderbird"};
constexpr std::array<std::string_view, 5> kMozillaStores = {
    "*/key4.db", "*/key3.db", "*/logins.json", "*/logins-backup.json", "*/cookies.sqlite"};

// The user data folders of the Chromium browsers, below the configuration folder and (Snap,
// Flatpak) below the home folder, and the key, password and cookie stores in them ("*" is a
// profile).
constexpr std::array<std::string_view, 7> kChromiumInConfig = {
    "google-chrome", "google-chrome-beta", "google-chrome-unstable",
    "chromium",      "microsoft-edge",     "BraveSoftware/Brave-Browser",
    "vivaldi"};
constexpr std::array<std::string_view, 3> kChromiumInHome = {
    "snap/chromium/common/chromium", ".var/app/com.google.Chrome/config/google-chrome",
    ".var/app/org.chromium.Chromium/config/chromium"};
constexpr std::array<std::string_view, 6> kChromiumStores = {
    "Local State", "*/Login Data",      "*/Login Data For Account",
    "*/Cookies",   "*/Network/Cookies", "*/Web Data"};

std::optional<std::string> secret_zone(std::string_view text,
                                       const std::vector<std::string>& homes) {
  if (homes.empty()) return std::nullopt;
  const std::vector<Base> home = user_folders(homes, "");
  if (auto zone = zone_in(text, home, kHomeSecrets)) return zone;

  for (std::string_view profiles : kMozillaProfiles) {
    if (auto zone = zone_in(text, user_folders(homes, profiles), kMozillaStores, true)) {
      return zone;
    }
  }
  std::vector<Base> chromium;
  for (std::string_view name : kChromiumInHome) {
    for (Base& base : user_folders(homes, name)) chromium.push_back(std::move(base));
  }
  for (const Base& config : user_folders(homes, ".config", "XDG_CONFIG_HOME")) {
    for (std::string_view name : kChromiumInConfig) {
      chromium.push_back({join(config.compared, name), join(config.label, name)});
    }
  }
  return zone_in(text, chromium, kChromiumStores, true);
}

// What the session, the shell or a program runs or reads by itself when it starts, below the
// configuration folder, the data folder and the home folder; refused for writing.
constexpr std::array<std::string_view, 20> kStartInConfig = {
    "autostart",                  // desktop entries started at log-in
    "autostart-scripts",          // scripts KDE Plasma runs at log-in
    "systemd/user",               // user services
    "environment.d",              // the session's environment
    "plasma-workspace/env",       // scripts KDE Plasma sources at log-in
    "plasma-workspace/shutdown",  // scripts KDE Plasma runs at log-out
    "git/config",                 // git settings can name programs (core.pager, core.fsmonitor)
    "fish",                       // config.fish, conf.d, functions, completions
    "nushell",                    // config.nu, env.nu, autoload
    "zsh",                        // the usual ZDOTDIR: .zshrc, .zshenv, .zprofile
    "bash",                       // bashrc and profile kept here and sourced from the home
    "xonsh",                      // rc.xsh, rc.d
    "elvish",                     // rc.elv
    "powershell",                 // the PowerShell profiles
    "sway",                       // the compositor's configuration runs "exec" lines
    "i3",                         // the same for i3
    "hypr",                       // the same for Hyprland ("exec-once")
    "labwc",                      // autostart and environment
    "openbox",                    // autostart and environment
    "lxsession"};                 // the LXDE autostart of each profile
constexpr std::array<std::string_view, 3> kStartInData = {
    "systemd/user",     // user services
    "dbus-1/services",  // services D-Bus starts on demand
    "applications"};    // desktop entries, the programs that open files and links
constexpr std::array<std::string_view, 1> kStartInHome = {
    ".local/bin"};  // on the search path of the shell and the session

std::optional<std::string> start_zone(std::string_view text,
                                      const std::vector<std::string>& homes) {
  if (auto zone =
          zone_in(text, user_folders(homes, ".config", "XDG_CONFIG_HOME"), kStartInConfig)) {
    return zone;
  }
  if (auto zone =
          zone_in(text, user_folders(homes, ".local/share", "XDG_DATA_HOME"), kStartInData)) {
    return zone;
  }
  return zone_in(text, user_folders(homes, ""), kStartInHome);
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

void set_zone_root_for_testing(std::string root) {
  zone_root() = root.empty() || root == "/" ? std::string() : normalise_absolute(root);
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
  const std::vector<std::string> homes = home_forms();
  if (!inside_own_home(text, homes)) {
    if (auto zone = system_zone(text)) return zone;
  }
  return secret_zone(text, homes);
}

[[nodiscard]] Result<std::string> check_read_path(std::string_view path) {
  auto canonical = validate_path(path);
  if (!canonical) return fail(canonical.error());
  // The text handed back must name this very file: a name with bytes that are not UTF-8 has no
  // faithful text form, and a replaced one names a look-alike.
  if (!is_valid_utf8(canonical->native())) return fail(refusal(kPathNotUtf8Message));
  if (auto zone = protected_zone_of(*canonical)) return fail(denied(kReadDeniedPrefix, *zone));
  return canonical->native();
}

[[nodiscard]] Result<std::string> check_write_path(std::string_view path) {
  auto canonical = validate_path(path);
  if (!canonical) return fail(canonical.error());
  if (!is_valid_utf8(canonical->native())) return fail(refusal(kPathNotUtf8Message));
  const std::string& text = canonical->native();
  if (auto zone = protected_zone_of(*canonical)) return fail(denied(kWriteDeniedPrefix, *zone));
  const std::vector<std::string> homes = home_forms();
  if (auto zone = start_zone(text, homes)) return fail(denied(kWriteDeniedPrefix, *zone));
  if (!homes.empty() && canonical->has_parent_path()) {
    const std::string parent = canonical->parent_path().native();
    const std::string name = canonical->filename().native();
    if (!name.empty() && name.front() == '.') {
      for (const std::string& home : homes) {
        if (parent == home) return fail(denied(kWriteDeniedPrefix, text));
      }
    }
  }
  return text;
}

}  // namespace quiva
