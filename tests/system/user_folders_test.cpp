#include "system/user_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.h"

namespace quiva {
namespace {

using testing_support::EnvOverride;
using testing_support::ScratchDir;

TEST(UserDirFrom, ReadsTheFormsTheDesktopWrites) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"relative to home", "XDG_DOWNLOAD_DIR=\"$HOME/Scaricati\"\n", "/home/u/Scaricati"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
      {"blanks around, CRLF", "  XDG_DOWNLOAD_DIR = \"$HOME/Téléchargements\"  \r\n",
       "/home/u/Téléchargements"},
      {"escaped quote and backslash", R"(XDG_DOWNLOAD_DIR="$HOME/my \"dl\" \\ x")",
       R"(/home/u/my "dl" \ x)"},
      {"trailing slash", "XDG_DOWNLOAD_DIR=\"$HOME/dl/\"", "/home/u/dl"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},
      {"the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
       "/home/u/b"},
      {"a comment", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", std::nullopt},
      {"another key only", "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n", std::nullopt},
      {"a key with this prefix", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n", std::nullopt},
      {"relative value", "XDG_DOWNLOAD_DIR=\"dl\"\n", std::nullopt},
      {"$HOMEX is not home", "XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n", std::nullopt},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/dl\n", std::nullopt},
      {"unterminated", "XDG_DOWNLOAD_DIR=\"$HOME/dl\n", std::nullopt},
      {"text after the quote", "XDG_DOWNLOAD_DIR=\"$HOME/dl\" x\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(user_dir_from(c.text, "XDG_DOWNLOAD_DIR", "/home/u"), c.expected);
  }
}

TEST(GetUserFolders, FollowsUserDirsAndFallsBackToTheEnglishNames) {
  ScratchDir scratch;
  const std::string home = scratch.str("home");
  const std::string config = scratch.str("config");
  scratch.make_dir("home/.config");
  scratch.make_dir("config");
  EnvOverride home_env("HOME", home);

  {
    SCOPED_TRACE("no user-dirs.dirs: English names under home");
    EnvOverride xdg("XDG_CONFIG_HOME", std::nullopt);
    auto folders = get_user_folders();
    ASSERT_TRUE(folders.has_value()) << folders.error().message();
    EXPECT_EQ(*folders, (UserFolders{home + "/Desktop", home + "/Documents", home + "/Downloads"}));
  }
  scratch.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Scaricati\"\n");
  scratch.write("config/user-dirs.dirs",
                "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\nXDG_DOCUMENTS_DIR=\"/srv/Documenti\"\n");
  {
    SCOPED_TRACE("~/.config when XDG_CONFIG_HOME is unset");
    EnvOverride xdg("XDG_CONFIG_HOME", std::nullopt);
    auto folders = get_user_folders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(*folders, (UserFolders{home + "/Desktop", home + "/Documents", home + "/Scaricati"}));
  }
  {
    SCOPED_TRACE("a relative XDG_CONFIG_HOME is passed over");
    EnvOverride xdg("XDG_CONFIG_HOME", "config");
    auto folders = get_user_folders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->downloads, home + "/Scaricati");
  }
  {
    SCOPED_TRACE("XDG_CONFIG_HOME's file, a missing key falls back");
    EnvOverride xdg("XDG_CONFIG_HOME", config);
    auto folders = get_user_folders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(*folders, (UserFolders{home + "/Scrivania", "/srv/Documenti", home + "/Downloads"}));
    EXPECT_EQ(nlohmann::ordered_json(*folders).dump(),
              R"({"desktop":")" + home +
                  R"(/Scrivania","documents":"/srv/Documenti","downloads":")" + home +
                  R"(/Downloads"})");
  }
}

}  // namespace
}  // namespace quiva
