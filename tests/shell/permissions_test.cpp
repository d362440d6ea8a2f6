#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/app_folders_fixture.h"
#include "shell/permissions.h"
#include "support/test_files.h"

namespace quiva::shell {
namespace {

namespace fs = std::filesystem;

TEST(Grant, OnlyMainOnTheAssetOriginWithGrantedCommands) {
  struct Case {
    const char* name;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"open_pdf", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:fs|read_file", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"open_pdf", "main", false, false},        // remote content
      {"open_pdf", "other", true, false},        // another window
      {"plugin:fs|read_file", "", true, false},  // a frame without the page's token
      {"plugin:window|hide", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:store|get", "main", true, false},  // the native store is not the page's
      {"plugin:fs|stat", "main", true, false},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:dialog|confirm", "main", true, false},
      {"plugin:image|from_path", "main", true, false},
      {"plugin:webview|internal_toggle_devtools", "main", true, false},
      {"plugin:deep-link|register", "main", true, false},
      {"plugin:window|", "main", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refusal = check_grant(c.name, c.window, c.local);
    EXPECT_EQ(!refusal.has_value(), c.allowed);
    if (refusal) EXPECT_EQ(*refusal, std::string(c.name) + " not allowed by ACL");
  }
}

TEST(UrlRules, OpenerAndShellOpen) {
  struct Case {
    const char* url;
    bool opener;
    bool shell;
  } cases[] = {
      {"https://example.com/a", true, true}, {"http://x", true, true},
      {"mailto:a@b.c", true, true},          {"tel:+39123", true, false},
      {"https://a b", true, false},          {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false}, {"HTTPS://x", false, false},
      {"smb://host/share", false, false},    {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(opener_url_allowed(c.url), c.opener);
    EXPECT_EQ(shell_open_allowed(c.url), c.shell);
  }
}

TEST(UrlRules, OnlyTheAssetOriginIsLocal) {
  EXPECT_TRUE(is_asset_url("quiva-app://localhost/index.html"));
  EXPECT_FALSE(is_asset_url("quiva-app://localhost.evil/index.html"));
  EXPECT_FALSE(is_asset_url("quiva://localhost/index.html"));
  EXPECT_FALSE(is_asset_url("https://localhost/"));
}

TEST(UrlRules, OnlyTheAppsOwnPageGetsTheMicrophone) {
  struct Case {
    const char* page;
    bool audio;
    bool video;
    bool granted;
  };
  const Case cases[] = {
      {"quiva-app://localhost/index.html", true, false, true},
      {"quiva-app://localhost/index.html#/viewer", true, false, true},
      {"quiva-app://localhost/index.html", true, true, false},    // camera with it
      {"quiva-app://localhost/index.html", false, true, false},   // camera alone
      {"quiva-app://localhost/index.html", false, false, false},  // a screen or window
      {"quiva-app://localhost.evil/index.html", true, false, false},
      {"https://example.com/", true, false, false},
      {"about:blank", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(media_capture_allowed(c.page, c.audio, c.video), c.granted)
        << c.page << " audio " << c.audio << " video " << c.video;
  }
}

TEST(UrlRules, LoggedLinksLoseTheirQueryAndFragment) {
  EXPECT_EQ(loggable_uri("quiva://auth/callback?code=K1&state=S"), "quiva://auth/callback");
  EXPECT_EQ(loggable_uri("quiva://share/tok#x"), "quiva://share/tok");
  EXPECT_EQ(loggable_uri("https://example.com/a/b"), "https://example.com/a/b");
}

class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = test_fixtures::make_app_folders(root_);
    fs::create_directories(folders_.webkit_data());
    fs::create_symlink(root_ / "outside", folders_.data / "link");
  }
  testing_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  system::AppFolders folders_;
};

TEST_F(Scope, AllowsTheAppFoldersAndDeniesStorageLinksAndEscapes) {
  FsScope scope(folders_);
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {folders_.data.string(), true},
      {(folders_.data / "shares/x.pdf").string(), true},  // not there yet: fine for writing
      {(folders_.config / "prefs.json").string(), true},
      {(folders_.cache / "a").string(), true},
      {(folders_.log / "q.log").string(), true},
      {folders_.store_file().string(), false},
      {(folders_.webkit_data() / "localstorage").string(), false},
      {folders_.webkit_data().string(), false},
      {(folders_.data / "../../outside/secret").string(), false},
      {(folders_.data / "link/secret").string(), false},
      {(root_ / "outside/secret").string(), false},
      {"relative/path", false},
      {"", false},
      {(root_ / "data/com.bremtal.quiva.evil/x").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto checked = scope.check(c.path);
    EXPECT_EQ(checked.has_value(), c.allowed);
    if (!checked) {
      EXPECT_EQ(checked.error().kind(), "io");
      EXPECT_EQ(checked.error().message().rfind("forbidden path: " + c.path, 0), 0u)
          << checked.error().message();
    }
  }
}

TEST_F(Scope, PickedFilesAndFoldersJoinTheScope) {
  FsScope scope(folders_);
  const fs::path outside = root_ / "outside";
  testing_support::write_file(outside / "deep", "");
  fs::create_directories(outside / "sub");
  EXPECT_FALSE(scope.check((outside / "secret").string()));
  scope.allow_picked(outside / "secret", false, false);
  EXPECT_TRUE(scope.check((outside / "secret").string()));
  EXPECT_FALSE(scope.check((outside / "deep").string()));

  scope.allow_picked(outside, true, false);
  EXPECT_TRUE(scope.check((outside / "deep").string()));
  EXPECT_FALSE(scope.check((outside / "sub/x").string()));
  scope.allow_picked(outside, true, true);
  EXPECT_TRUE(scope.check((outside / "sub/x").string()));
}

}  // namespace
}  // namespace quiva::shell
