// The path policy: every path a command reads or writes goes through check_read_path or
// check_write_path before any file is opened, listed, created or replaced. Callers then work on
// the returned text, never on what they were given.
//
// Zones refused for reading and writing (protected_zone_of); "home" is $HOME, also in its
// canonical form, and "config" is home + "/.config" and $XDG_CONFIG_HOME:
// - system folders: /etc, /boot, /dev, /proc, /sys, and /run except /run/media and the GVFS
//   mounts and portal documents of the user running the program (/run/user/<uid>/gvfs,
//   /run/user/<uid>/doc); program folders: /usr, /opt, /bin, /sbin, /lib, /lib32, /lib64,
//   /libx32, /snap; /var except /var/tmp. None of them covers the user's own home folder, e.g.
//   /var/home/<user> on image-based systems (unless that home is "/", a zone root itself or
//   inside the system folders);
// - secrets in the home folder: .ssh, .aws, .azure, .kube, .netrc, .git-credentials,
//   .docker/config.json, .password-store, and the key stores .local/share/keyrings and .gnupg;
// - browser and mail key, password and cookie stores, not the rest of a profile: key4.db,
//   key3.db, logins.json, logins-backup.json and cookies.sqlite in each profile of
//   home + "/.mozilla/firefox", home + "/.thunderbird" and their Snap and Flatpak forms; and
//   "Local State" and, in each profile, "Login Data", "Login Data For Account", "Cookies",
//   "Network/Cookies" and "Web Data" of Chrome (also beta and unstable), Chromium, Edge, Brave
//   and Vivaldi below config, and of the Snap Chromium and the Flatpak Chrome and Chromium below
//   home. The SQLite side files of a store (-journal, -wal, -shm) count as the store.
//
// Refused for writing only (check_write_path), as the session, a shell or a program runs or
// reads them by itself at start:
// - below config: autostart, autostart-scripts, systemd/user, environment.d,
//   plasma-workspace/env, plasma-workspace/shutdown, the file git/config, and the folders of the
//   shells (fish, nushell, zsh, bash, xonsh, elvish, powershell) and of the compositors and
//   window managers that start programs (sway, i3, hypr, labwc, openbox, lxsession);
// - below home + "/.local/share" and $XDG_DATA_HOME: systemd/user, dbus-1/services,
//   applications;
// - home + "/.local/bin", and the dot-files directly in the home folder.
// A zone holds the folder (or file) named and everything below it; its label in the message is
// that folder or file, written from the home (or variable) as given. Matching is case-sensitive,
// on whole components.
//
// A path whose canonical form is not UTF-8 (the file's name, or a folder's above it) is refused
// with kPathNotUtf8Message: no text names that file faithfully.
//
// Every refusal is AppError::pdf with an Italian message (kind and code "pdf"). The checks keep
// no state, take no lock and look at the file system, the environment ($HOME, $XDG_CONFIG_HOME,
// $XDG_DATA_HOME), the user id and the user database when they run; they are safe on any thread.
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
inline constexpr std::string_view kPathNotUtf8Message =
    "Path non valido: il nome contiene caratteri non UTF-8";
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

// The label of the protected zone that holds a canonical path, or nothing: the zones refused for
// reading and writing listed above, in that order; the system and program folders are labelled
// with their root (e.g. "/etc"), the others with the folder or store file whole (the label is that
// path). Matching is case-sensitive, on whole components.
std::optional<std::string> protected_zone_of(const std::filesystem::path& canonical);

// validate_path, then refuses a canonical path that is not UTF-8 with kPathNotUtf8Message
// and protected zones with "Accesso negato: ... (label)". It never returns a look-alike: the
// canonical path as UTF-8 text (ill-formed bytes replaced by U+FFFD).
[[nodiscard]] Result<std::string> check_read_path(std::string_view path);

// validate_path and the UTF-8 refusal of check_read_path, then refuses protected zones, the
// folders and files run or read by themselves at start (listed above) and dot-files directly in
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

// For tests: matches the system and program zones below root instead of "/" ("" or "/" restores
// the real root). Not thread-safe; call it only while no check runs.
void set_zone_root_for_testing(std::string root);

}  // namespace quiva
