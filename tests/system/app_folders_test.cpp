#include "system/app_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quiva::system {
namespace {

TEST(Folders, FollowTheXdgVariables) {
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  setenv("XDG_DATA_HOME", "/x/data", 1);
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: the default under $HOME
  setenv("XDG_STATE_HOME", "/x/state", 1);
  setenv("HOME", "/h", 1);
  const AppFolders f = app_folders_from_environment();
  EXPECT_EQ(f.config, "/x/config/com.bremtal.quiva");
  EXPECT_EQ(f.data, "/x/data/com.bremtal.quiva");
  EXPECT_EQ(f.cache, "/h/.cache/com.bremtal.quiva");
  EXPECT_EQ(f.log, "/x/state/com.bremtal.quiva/logs");
  EXPECT_EQ(f.store_file(), "/x/config/com.bremtal.quiva/auth.json");
}

TEST(Folders, WithoutUsableVariablesFallBackBelowHomeOrTheRoot) {
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    unsetenv(v);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(app_folders_from_environment().data, "/h/.local/share/com.bremtal.quiva");
  setenv("HOME", "relative/home", 1);
  const AppFolders f = app_folders_from_environment();
  EXPECT_EQ(f.config, "/.config/com.bremtal.quiva");
  EXPECT_EQ(f.log, "/.local/state/com.bremtal.quiva/logs");
}

}  // namespace
}  // namespace quiva::system
