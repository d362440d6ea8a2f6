// The path policy: every path a command reads or writes goes through check_read_path or
// check_write_path before any file is opened, listed, created or replaced. Callers then work on
// the returned text, never on what they were given.
//
// Every refusal is AppError::pdf with an Italian message (kind and code "pdf"). The checks keep
// no state, take no lock and look at the file system, the environment ($HOME, $XDG_CONFIG_HOME)
// and the user database when they run; they are safe on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app_error.h"

namespace quiva {

// Messages of the refusals, for callers and tests that compare them.
inline constexpr std::string_view kPathEmptyMessage = "Path non valido: vuoto";
inline constexpr std::string_view kPathDotDotMessage = "Path non valido: contiene segmenti '..'";
inline constexpr std::string_view kPathSymlinkMessage =
    "Path non valido: i symlink non sono ammessi";
inline constexpr std::string_view kPathNoParentMessage = "Path senza directory padre";
inline constexpr std::string_view kParentMissingMessage = "Directory di destinazione non esiste";
inline constexpr std::string_view kParentSymlinkMessage = "Directory di destinazione è un symlink";
inline constexpr std::string_view kMissingFileNameMessage = "Path senza file name";
inline constexpr std::string_view kReadDeniedPrefix =
    "Accesso negato: il percorso ricade in una zona protetta (";
inline constexpr std::string_view kWriteDeniedPrefix =
    "Scrittura negata: il percorso ricade in una zona protetta (";

// Validates a path and gives its canonical absolute form:
// - refused when empty after trimming Unicode white space (the untrimmed text is used after
//   that test), when a component is exactly "..";
// - a relative path is taken from the current directory; "." components and repeated or
//   trailing "/" are dropped;
// - an existing item must not be a symbolic link itself (links in earlier folders are
//   resolved); its canonical form (realpath) is returned;
// - an item that does not exist is new: its parent must exist and not be a link, and the
//   canonical parent joined with the name is returned. A dangling link in the last component is
//   not a new item: it is refused as a link.
[[nodiscard]] Result<std::filesystem::path> validate_path(std::string_view path);

// The label of the protected zone that holds a canonical path, or nothing. Zones, in order:
// system folders (/etc, /boot, /dev, /proc, /sys, /run except /run/media; label the root, e.g.
// "/etc"), program folders (/usr, /opt, /bin, /sbin, /lib, /lib32, /lib64, /libx32, /snap),
// /var except /var/tmp, the secrets .ssh .aws .azure .kube in the home folder (label home + "/" +
// name), and the key stores home + "/.local/share/keyrings" and home + "/.gnupg" (label that
// path). Matching is case-sensitive, on whole components.
std::optional<std::string> protected_zone_of(const std::filesystem::path& canonical);

// validate_path, then refuses protected zones with "Accesso negato: ... (label)". Returns the
// canonical path as UTF-8 text (ill-formed bytes replaced by U+FFFD).
[[nodiscard]] Result<std::string> check_read_path(std::string_view path);

// validate_path, then refuses protected zones, the autostart folders (home + "/.config/autostart",
// home + "/.config/systemd/user" and the same under $XDG_CONFIG_HOME) and dot-files directly in
// the home folder, with "Scrittura negata: ... (label)". Returns the canonical path as text.
[[nodiscard]] Result<std::string> check_write_path(std::string_view path);

// AppError::pdf("Path non valido: " + system_error_text(error)).
AppError format_path_error(const std::error_code& error);

// AppError::pdf("Path senza file name").
AppError missing_file_name_error();

// The user's home folder: $HOME when set and absolute, else the user database entry of the
// real user id; nothing when neither gives an absolute folder. Asked again at every call.
std::optional<std::string> home_dir();

// The system temporary folder: $TMPDIR when set and absolute, else "/tmp".
std::filesystem::path temp_dir();

}  // namespace quiva
