// The user's Desktop, Documents and Downloads folders, as the desktop names them: the XDG user
// folders of "user-dirs.dirs", which a localised system writes in its own language
// ("$HOME/Scaricati"), with the English names under the home folder as the fallback.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva {

// Serialised as {"desktop", "documents", "downloads"} in that order.
struct UserFolders {
  std::string desktop;
  std::string documents;
  std::string downloads;

  bool operator==(const UserFolders&) const = default;
};

void to_json(nlohmann::ordered_json& out, const UserFolders& folders);

// The value of `key` (for example "XDG_DOWNLOAD_DIR") in the text of a user-dirs.dirs file:
// the last line `KEY="$HOME/rest"` or `KEY="/absolute"`, with "$HOME" replaced by `home` and
// backslash escapes undone. Comments, other forms and relative values count as absent.
[[nodiscard]] std::optional<std::string> user_dir_from(std::string_view file_text,
                                                       std::string_view key, std::string_view home);

// The three folders for the current user: read from $XDG_CONFIG_HOME/user-dirs.dirs (an unset
// or relative XDG_CONFIG_HOME means ~/.config), each missing one as home + "/Desktop",
// "/Documents" or "/Downloads". Nothing is created and nothing passes the path policy here
// (list_pdf_files checks the folder it is given). Fails as get_home_dir does without a home.
[[nodiscard]] Result<UserFolders> get_user_folders();

}  // namespace quiva
