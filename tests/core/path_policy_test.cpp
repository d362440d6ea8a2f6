#include "core/path_policy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvOverride;
using testing_support::ScratchDir;
using testing_support::write_file;

const std::string kSymlink(kPathSymlinkMessage);

// Each test gets a scratch folder with a home folder inside it, and HOME pointing there.
class PathPolicyTest : public ::testing::Test {
 protected:
  PathPolicyTest()
      : home_(scratch_ / "home"),
        home_env_("HOME", home_),
        xdg_env_("XDG_CONFIG_HOME", std::nullopt),
        xdg_data_env_("XDG_DATA_HOME", std::nullopt) {
    fs::create_directories(home_);
  }

  std::string at(const std::string& rest) const { return scratch_ / rest; }

  ScratchDir scratch_;
  std::string home_;
  EnvOverride home_env_;
  EnvOverride xdg_env_;
  EnvOverride xdg_data_env_;
};

void expect_refused(const Result<std::string>& r, const std::string& message) {
  ASSERT_FALSE(r.has_value()) << "accepted as " << *r;
  EXPECT_EQ(r.error().variant(), AppError::Variant::Pdf);
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(r.error().message(), message);
}

TEST_F(PathPolicyTest, ValidationRefusals) {
  write_file(at("docs/a.pdf"), "x");
  fs::create_directory_symlink(at("docs"), at("docs_link"));
  fs::create_symlink(at("docs/a.pdf"), at("a_link.pdf"));
  fs::create_symlink(at("nowhere/target.pdf"), at("dangling.pdf"));
  fs::create_symlink(at("loop_b"), at("loop_a"));
  fs::create_symlink(at("loop_a"), at("loop_b"));

  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", std::string(kPathEmptyMessage)},
      {"three spaces", "   ", std::string(kPathEmptyMessage)},
      {"unicode white space only", "\xE3\x80\x80\t\xC2\xA0", std::string(kPathEmptyMessage)},
      {"dot-dot component", at("docs/x/../a.pdf"), std::string(kPathDotDotMessage)},
      {"dot-dot at the end", at("docs/.."), std::string(kPathDotDotMessage)},
      {"relative dot-dot", "../a.pdf", std::string(kPathDotDotMessage)},
      {"link as the last component", at("a_link.pdf"), kSymlink},
      {"folder link as the last component", at("docs_link"), kSymlink},
      {"folder link with a trailing slash", at("docs_link") + "/", kSymlink},
      {"folder link followed by a dot", at("docs_link") + "/.", kSymlink},
      // A dangling link is not a new file: creating it would create its target.
      {"dangling link", at("dangling.pdf"), kSymlink},
      {"link loop", at("loop_a"), kSymlink},
      {"new file in a missing folder", at("missing/new.pdf"), std::string(kParentMissingMessage)},
      {"new file below a folder link", at("docs_link/new.pdf"), std::string(kParentSymlinkMessage)},
      {"leading space makes it relative", " " + at("docs/a.pdf"),
       std::string(kParentMissingMessage)},
      {"embedded NUL", at("docs/a.pdf") + std::string(1, '\0') + "x",
       "Path non valido: " + std::generic_category().message(EINVAL) + " (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(check_read_path(c.path), c.message);
    expect_refused(check_write_path(c.path), c.message);
  }
}

TEST_F(PathPolicyTest, AcceptedPathsAreCanonical) {
  write_file(at("docs/a.pdf"), "x");
  write_file(at("docs/.../b.pdf"), "x");
  write_file(at("plain.txt"), "x");
  fs::create_directory_symlink(at("docs"), at("docs_link"));

  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"existing file", at("docs/a.pdf"), at("docs/a.pdf")},
      {"link in an earlier folder is resolved", at("docs_link/a.pdf"), at("docs/a.pdf")},
      {"three-dot folder is a name", at("docs/.../b.pdf"), at("docs/.../b.pdf")},
      {"two dots and more is a name", at("docs/..x.pdf"), at("docs/..x.pdf")},
      {"dot components and repeated slashes", at("docs") + "/.//a.pdf", at("docs/a.pdf")},
      {"new file in an existing folder", at("docs/New File.PDF"), at("docs/New File.PDF")},
      {"new file below an ordinary file", at("plain.txt/new.pdf"), at("plain.txt/new.pdf")},
      {"existing folder", at("docs"), at("docs")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = check_read_path(c.path);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, c.expected);
    auto write = check_write_path(c.path);
    ASSERT_TRUE(write.has_value()) << write.error().message();
    EXPECT_EQ(*write, c.expected);
  }
}

TEST_F(PathPolicyTest, RelativePathsStartAtTheWorkingDirectory) {
  write_file(at("work/a.pdf"), "x");
  testing_support::CwdOverride cwd(at("work"));
  EXPECT_EQ(check_read_path("a.pdf").value(), at("work/a.pdf"));
  EXPECT_EQ(check_write_path("./sub.pdf").value(), at("work/sub.pdf"));
  EXPECT_EQ(validate_path("a.pdf").value(), fs::path(at("work/a.pdf")));
}

TEST_F(PathPolicyTest, RelativePathWithoutAWorkingDirectoryIsRefused) {
  fs::create_directory(at("gone"));
  testing_support::CwdOverride cwd(at("gone"));
  fs::remove(at("gone"));
  expect_refused(check_read_path("a.pdf"),
                 "Path non valido: No such file or directory (os error 2)");
  // An absolute path does not need the working directory.
  write_file(at("abs.pdf"), "x");
  EXPECT_EQ(check_read_path(at("abs.pdf")).value(), at("abs.pdf"));
}

// A name that is not UTF-8 has no faithful text form: the replaced text would name the look-alike
// "bad\uFFFD" folder next to it, so the checks refuse such paths however they are reached.
TEST_F(PathPolicyTest, PathsThatAreNotUtf8AreRefused) {
  const std::string bad = at("bad\xFF");
  const std::string look_alike = at("bad\xEF\xBF\xBD");
  write_file(bad + "/a.pdf", "real");
  fs::create_directory(bad + "/sub");
  write_file(look_alike + "/a.pdf", "look-alike");
  write_file(at("caf\xE9.pdf"), "x");  // Latin-1, not UTF-8
  fs::create_directory_symlink(bad, at("ok_link"));
  const std::string not_utf8(kPathNotUtf8Message);

  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"file in the folder", bad + "/a.pdf"},
      {"new file in the folder", bad + "/new.pdf"},
      {"the folder itself", bad},
      {"file name in Latin-1", at("caf\xE9.pdf")},
      // UTF-8 text whose canonical form is not: the way such a path comes over the bridge.
      {"through a link with a UTF-8 name", at("ok_link/a.pdf")},
      {"new file in a folder reached through the link", at("ok_link/sub/new.pdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(check_read_path(c.path), not_utf8);
    expect_refused(check_write_path(c.path), not_utf8);
  }
  {
    SCOPED_TRACE("relative to a working directory inside the folder");
    testing_support::CwdOverride cwd(bad);
    expect_refused(check_read_path("a.pdf"), not_utf8);
    expect_refused(check_write_path("new.pdf"), not_utf8);
  }
  // The look-alike itself is an ordinary UTF-8 name, and validate_path keeps the real bytes.
  EXPECT_EQ(check_read_path(look_alike + "/a.pdf").value(), look_alike + "/a.pdf");
  EXPECT_EQ(validate_path(at("caf\xE9.pdf")).value().filename().string(), "caf\xE9.pdf");
}

TEST(PathPolicyZones, LabelsOfProtectedZones) {
  EnvOverride home("HOME", "/home/ann");
  EnvOverride config("XDG_CONFIG_HOME", "/home/ann/cfg");
  struct Case {
    const char* path;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"/etc/passwd", "/etc"},
      {"/etc", "/etc"},
      {"/etcetera/a.pdf", std::nullopt},
      {"/ETC/passwd", std::nullopt},  // comparisons are case-sensitive
      {"/boot/grub/grub.cfg", "/boot"},
      {"/dev/sda", "/dev"},
      {"/proc/self/environ", "/proc"},
      {"/sys/kernel", "/sys"},
      {"/run/user/1000/bus", "/run"},
      {"/run/media/ann/USB/a.pdf", std::nullopt},
      {"/run/mediax/a.pdf", "/run"},
      {"/run/user/1000", "/run"},
      {"/usr/share/doc/a.pdf", "/usr"},
      {"/opt/app/a.pdf", "/opt"},
      {"/bin/sh", "/bin"},
      {"/sbin/init", "/sbin"},
      {"/lib/x.so", "/lib"},
      {"/lib32/x.so", "/lib32"},
      {"/lib64/x.so", "/lib64"},
      {"/libx32/x.so", "/libx32"},
      {"/library/a.pdf", std::nullopt},
      {"/snap/bin/x", "/snap"},
      {"/var/lib/dpkg/status", "/var"},
      {"/var", "/var"},
      {"/var/tmp/a.pdf", std::nullopt},
      {"/var/tmpx/a.pdf", "/var"},
      {"/home/ann/.ssh/k.pdf", "/home/ann/.ssh"},
      {"/home/ann/.ssh", "/home/ann/.ssh"},
      {"/home/ann/.sshx/k.pdf", std::nullopt},
      {"/home/ann/.aws/credentials", "/home/ann/.aws"},
      {"/home/ann/.azure/x", "/home/ann/.azure"},
      {"/home/ann/.kube/config", "/home/ann/.kube"},
      {"/home/ann/.local/share/keyrings/login.keyring", "/home/ann/.local/share/keyrings"},
      {"/home/ann/.local/share/other/a.pdf", std::nullopt},
      {"/home/ann/.gnupg/private-keys-v1.d/x", "/home/ann/.gnupg"},
      {"/home/ann/Documents/.ssh/a.pdf", std::nullopt},
      {"/home/ann/.netrc", "/home/ann/.netrc"},
      {"/home/ann/.git-credentials", "/home/ann/.git-credentials"},
      {"/home/ann/.docker/config.json", "/home/ann/.docker/config.json"},
      {"/home/ann/.docker/notes.pdf", std::nullopt},
      {"/home/ann/.password-store/mail/ann.gpg", "/home/ann/.password-store"},
      {"/home/ann/.mozilla/firefox/x1.default/key4.db",
       "/home/ann/.mozilla/firefox/x1.default/key4.db"},
      {"/home/ann/.mozilla/firefox/x1.default/key3.db",
       "/home/ann/.mozilla/firefox/x1.default/key3.db"},
      {"/home/ann/.mozilla/firefox/x1.default/logins.json",
       "/home/ann/.mozilla/firefox/x1.default/logins.json"},
      {"/home/ann/.mozilla/firefox/x1.default/logins-backup.json",
       "/home/ann/.mozilla/firefox/x1.default/logins-backup.json"},
      {"/home/ann/.mozilla/firefox/x1.default/cookies.sqlite",
       "/home/ann/.mozilla/firefox/x1.default/cookies.sqlite"},
      {"/home/ann/.mozilla/firefox/x1.default/cookies.sqlite-wal",
       "/home/ann/.mozilla/firefox/x1.default/cookies.sqlite"},
      {"/home/ann/.mozilla/firefox/x1.default/bookmarkbackups/b.json", std::nullopt},
      {"/home/ann/.mozilla/firefox/key4.db", std::nullopt},  // not in a profile
      {"/home/ann/snap/firefox/common/.mozilla/firefox/p/key4.db",
       "/home/ann/snap/firefox/common/.mozilla/firefox/p/key4.db"},
      {"/home/ann/.var/app/org.mozilla.firefox/.mozilla/firefox/p/logins.json",
       "/home/ann/.var/app/org.mozilla.firefox/.mozilla/firefox/p/logins.json"},
      {"/home/ann/.thunderbird/p/logins.json", "/home/ann/.thunderbird/p/logins.json"},
      {"/home/ann/snap/thunderbird/common/.thunderbird/p/key4.db",
       "/home/ann/snap/thunderbird/common/.thunderbird/p/key4.db"},
      {"/home/ann/.var/app/org.mozilla.Thunderbird/.thunderbird/p/key4.db",
       "/home/ann/.var/app/org.mozilla.Thunderbird/.thunderbird/p/key4.db"},
      {"/home/ann/.config/google-chrome/Local State",
       "/home/ann/.config/google-chrome/Local State"},
      {"/home/ann/.config/google-chrome/Default/Login Data",
       "/home/ann/.config/google-chrome/Default/Login Data"},
      {"/home/ann/.config/google-chrome/Default/Login Data-journal",
       "/home/ann/.config/google-chrome/Default/Login Data"},
      {"/home/ann/.config/google-chrome/Default/Login Data For Account",
       "/home/ann/.config/google-chrome/Default/Login Data For Account"},
      {"/home/ann/.config/google-chrome/Profile 1/Cookies",
       "/home/ann/.config/google-chrome/Profile 1/Cookies"},
      {"/home/ann/.config/google-chrome/Default/Network/Cookies",
       "/home/ann/.config/google-chrome/Default/Network/Cookies"},
      {"/home/ann/.config/google-chrome/Default/Web Data",
       "/home/ann/.config/google-chrome/Default/Web Data"},
      {"/home/ann/.config/google-chrome/Default/Bookmarks", std::nullopt},
      {"/home/ann/.config/google-chrome/Default/Cookies backup.pdf", std::nullopt},
      {"/home/ann/.config/google-chrome-beta/Default/Cookies",
       "/home/ann/.config/google-chrome-beta/Default/Cookies"},
      {"/home/ann/.config/google-chrome-unstable/Local State",
       "/home/ann/.config/google-chrome-unstable/Local State"},
      {"/home/ann/.config/chromium/Default/Login Data",
       "/home/ann/.config/chromium/Default/Login Data"},
      {"/home/ann/.config/microsoft-edge/Default/Cookies",
       "/home/ann/.config/microsoft-edge/Default/Cookies"},
      {"/home/ann/.config/BraveSoftware/Brave-Browser/Default/Login Data",
       "/home/ann/.config/BraveSoftware/Brave-Browser/Default/Login Data"},
      {"/home/ann/.config/vivaldi/Local State", "/home/ann/.config/vivaldi/Local State"},
      {"/home/ann/snap/chromium/common/chromium/Default/Cookies",
       "/home/ann/snap/chromium/common/chromium/Default/Cookies"},
      {"/home/ann/.var/app/com.google.Chrome/config/google-chrome/Default/Login Data",
       "/home/ann/.var/app/com.google.Chrome/config/google-chrome/Default/Login Data"},
      {"/home/ann/.var/app/org.chromium.Chromium/config/chromium/Local State",
       "/home/ann/.var/app/org.chromium.Chromium/config/chromium/Local State"},
      {"/home/ann/cfg/chromium/Default/Cookies", "/home/ann/cfg/chromium/Default/Cookies"},
      {"/home/ann/Downloads/key4.db", std::nullopt},
      {"/home/ann/Downloads/Login Data", std::nullopt},
      {"/home/annie/.ssh/k.pdf", std::nullopt},
      {"/home/ann/Documents/a.pdf", std::nullopt},
      {"/tmp/a.pdf", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(protected_zone_of(fs::path(c.path)), c.label);
  }
}

// The GVFS mounts (network shares, phones) and the portal documents of the user running the
// program are the user's files; the rest of /run, and another user's mounts, are not.
TEST(PathPolicyZones, MountsOfTheUserInRun) {
  const std::string user = "/run/user/" + std::to_string(::getuid());
  const std::string other = "/run/user/" + std::to_string(::getuid() + 1);
  struct Case {
    std::string path;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {user + "/gvfs", std::nullopt},
      {user + "/gvfs/smb-share:server=nas,share=docs/a.pdf", std::nullopt},
      {user + "/gvfs/mtp:host=phone/Internal storage/a.pdf", std::nullopt},
      {user + "/doc", std::nullopt},
      {user + "/doc/3f2a1b/a.pdf", std::nullopt},
      {user, "/run"},
      {user + "/bus", "/run"},
      {user + "/gvfsx/a.pdf", "/run"},
      {user + "/docs/a.pdf", "/run"},
      {other + "/gvfs/a.pdf", "/run"},
      {"/run/gvfs/a.pdf", "/run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(protected_zone_of(fs::path(c.path)), c.label);
  }
}

// Image-based systems keep homes in /var/home: the user's own home there is not the /var zone,
// its secrets still are, and nothing else in /var is freed.
TEST(PathPolicyZones, HomeInVarHome) {
  EnvOverride home("HOME", "/var/home/ann");
  struct Case {
    const char* path;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"/var/home/ann", std::nullopt},
      {"/var/home/ann/Documents/a.pdf", std::nullopt},
      {"/var/home/ann/.ssh/id", "/var/home/ann/.ssh"},
      {"/var/home/ann/.mozilla/firefox/p/key4.db", "/var/home/ann/.mozilla/firefox/p/key4.db"},
      {"/var/home/annie/a.pdf", "/var"},
      {"/var/home/bob/a.pdf", "/var"},
      {"/var/home", "/var"},
      {"/var/lib/dpkg/status", "/var"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(protected_zone_of(fs::path(c.path)), c.label);
  }
}

// A home folder that is the root, a zone root or inside the system folders frees no zone.
TEST(PathPolicyZones, HomeThatFreesNothing) {
  struct Case {
    const char* home;
    const char* path;
    const char* label;
  };
  const Case cases[] = {
      {"/", "/etc/passwd", "/etc"},
      {"/", "/var/lib/x", "/var"},
      {"/var", "/var/lib/x", "/var"},
      {"/usr", "/usr/bin/sh", "/usr"},
      {"/etc/ann", "/etc/ann/a.pdf", "/etc"},
      {"/run/ann", "/run/ann/a.pdf", "/run"},
      {"/proc/self", "/proc/self/environ", "/proc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home) + " " + c.path);
    EnvOverride home("HOME", c.home);
    EXPECT_EQ(protected_zone_of(fs::path(c.path)), c.label);
  }
}

TEST(PathPolicyZones, HomeRulesNeedAHomeFolder) {
  // A trailing slash in HOME does not change the labels.
  {
    EnvOverride home("HOME", "/home/ann/");
    EXPECT_EQ(protected_zone_of("/home/ann/.ssh/k"), "/home/ann/.ssh");
  }
  // Without HOME the user database gives the folder; a relative HOME is not a home folder.
  EnvOverride home("HOME", "relative/home");
  auto db_home = home_dir();
  ASSERT_TRUE(db_home.has_value());
  EXPECT_EQ(db_home->front(), '/');
  EXPECT_EQ(protected_zone_of("relative/home/.ssh/k"), std::nullopt);
}

TEST_F(PathPolicyTest, ReadAndWriteChecksOnRealFiles) {
  write_file(home_ + "/.ssh/k.pdf", "x");
  write_file(home_ + "/.notes.pdf", "x");
  write_file(home_ + "/Documents/.notes.pdf", "x");
  write_file(home_ + "/.config/autostart/a.pdf", "x");
  write_file(home_ + "/.config/other/a.pdf", "x");
  const std::string read_denied(kReadDeniedPrefix);
  const std::string write_denied(kWriteDeniedPrefix);

  struct Case {
    const char* name;
    std::string path;
    std::string read_error;   // empty: allowed
    std::string write_error;  // empty: allowed
  };
  const Case cases[] = {
      {"system file", "/etc/hostname", read_denied + "/etc)", write_denied + "/etc)"},
      {"secret in home", home_ + "/.ssh/k.pdf", read_denied + home_ + "/.ssh)",
       write_denied + home_ + "/.ssh)"},
      {"new file in a secret folder", home_ + "/.ssh/new.pdf", read_denied + home_ + "/.ssh)",
       write_denied + home_ + "/.ssh)"},
      {"dot-file directly in home", home_ + "/.notes.pdf", "",
       write_denied + home_ + "/.notes.pdf)"},
      {"new dot-file directly in home", home_ + "/.bashrc", "", write_denied + home_ + "/.bashrc)"},
      {"dot-file deeper in home", home_ + "/Documents/.notes.pdf", "", ""},
      {"autostart folder", home_ + "/.config/autostart/a.pdf", "",
       write_denied + home_ + "/.config/autostart)"},
      {"new systemd user unit", home_ + "/.config/systemd/user/x.service", "",
       write_denied + home_ + "/.config/systemd/user)"},
      {"other config folder", home_ + "/.config/other/a.pdf", "", ""},
      {"netrc", home_ + "/.netrc", read_denied + home_ + "/.netrc)",
       write_denied + home_ + "/.netrc)"},
      {"browser key store", home_ + "/.mozilla/firefox/p.default/key4.db",
       read_denied + home_ + "/.mozilla/firefox/p.default/key4.db)",
       write_denied + home_ + "/.mozilla/firefox/p.default/key4.db)"},
      {"other file of the browser profile", home_ + "/.mozilla/firefox/p.default/times.json", "",
       ""},
  };
  fs::create_directories(home_ + "/.config/systemd/user");
  write_file(home_ + "/.netrc", "machine x login a password b");
  write_file(home_ + "/.mozilla/firefox/p.default/key4.db", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = check_read_path(c.path);
    if (c.read_error.empty()) {
      EXPECT_TRUE(read.has_value()) << read.error().message();
    } else {
      expect_refused(read, c.read_error);
    }
    auto write = check_write_path(c.path);
    if (c.write_error.empty()) {
      EXPECT_TRUE(write.has_value()) << write.error().message();
    } else {
      expect_refused(write, c.write_error);
    }
  }
}

// What the session, the shell or a program runs or reads by itself at start: writing there
// would plant a program. Reading stays allowed.
TEST_F(PathPolicyTest, WritesIntoStartFoldersAreRefused) {
  struct Case {
    const char* path;   // below the home folder; a new file unless the folder is the target
    const char* label;  // below the home folder; empty: allowed
  };
  const Case cases[] = {
      {".config/autostart/x.desktop", ".config/autostart"},
      {".config/autostart-scripts/x.sh", ".config/autostart-scripts"},
      {".config/systemd/user/x.service", ".config/systemd/user"},
      {".config/environment.d/90-x.conf", ".config/environment.d"},
      {".config/plasma-workspace/env/x.sh", ".config/plasma-workspace/env"},
      {".config/plasma-workspace/shutdown/x.sh", ".config/plasma-workspace/shutdown"},
      {".config/git/config", ".config/git/config"},
      {".config/fish/config.fish", ".config/fish"},
      {".config/fish/conf.d/x.fish", ".config/fish"},
      {".config/fish/functions/ls.fish", ".config/fish"},
      {".config/fish/completions/git.fish", ".config/fish"},
      {".config/nushell/config.nu", ".config/nushell"},
      {".config/nushell/env.nu", ".config/nushell"},
      {".config/zsh/.zshrc", ".config/zsh"},
      {".config/zsh/.zshenv", ".config/zsh"},
      {".config/bash/bashrc", ".config/bash"},
      {".config/xonsh/rc.xsh", ".config/xonsh"},
      {".config/elvish/rc.elv", ".config/elvish"},
      {".config/powershell/Microsoft.PowerShell_profile.ps1", ".config/powershell"},
      {".config/sway/config", ".config/sway"},
      {".config/i3/config", ".config/i3"},
      {".config/hypr/hyprland.conf", ".config/hypr"},
      {".config/labwc/autostart", ".config/labwc"},
      {".config/openbox/autostart", ".config/openbox"},
      {".config/lxsession/LXDE/autostart", ".config/lxsession"},
      {".local/bin/ls", ".local/bin"},
      {".local/bin", ".local/bin"},
      {".local/share/systemd/user/x.service", ".local/share/systemd/user"},
      {".local/share/dbus-1/services/org.x.service", ".local/share/dbus-1/services"},
      {".local/share/applications/x.desktop", ".local/share/applications"},
      // Neighbours that only share a beginning, and the same names deeper down.
      {".config/git/ignore", ""},
      {".config/fishing/a.pdf", ""},
      {".config/plasma-workspace/a.pdf", ""},
      {".local/binaries/a.pdf", ""},
      {".local/share/applications-old/a.pdf", ""},
      {".local/share/systemd/a.pdf", ""},
      {"Documents/.local/bin/a.pdf", ""},
      {"Documents/.config/fish/a.pdf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = home_ + "/" + c.path;
    fs::create_directories(fs::path(path).parent_path());
    auto read = check_read_path(path);
    EXPECT_TRUE(read.has_value()) << read.error().message();
    auto write = check_write_path(path);
    if (c.label[0] == '\0') {
      EXPECT_TRUE(write.has_value()) << write.error().message();
    } else {
      expect_refused(write, std::string(kWriteDeniedPrefix) + home_ + "/" + c.label + ")");
    }
  }
}

// The configuration and data folders named by $XDG_CONFIG_HOME and $XDG_DATA_HOME hold the same
// start folders, reached as given or through a link; the home-based ones stay guarded.
TEST_F(PathPolicyTest, StartFoldersUnderTheXdgFolders) {
  const std::string config = at("cfg");
  const std::string data = at("data");
  fs::create_directories(config);
  fs::create_directories(data);
  fs::create_directory_symlink(data, at("data_link"));
  EnvOverride xdg_config("XDG_CONFIG_HOME", config);
  EnvOverride xdg_data("XDG_DATA_HOME", at("data_link"));
  struct Case {
    std::string path;
    std::string label;
  };
  const Case cases[] = {
      {config + "/environment.d/x.conf", config + "/environment.d"},
      {config + "/autostart-scripts/x.sh", config + "/autostart-scripts"},
      {config + "/plasma-workspace/env/x.sh", config + "/plasma-workspace/env"},
      {config + "/git/config", config + "/git/config"},
      {config + "/fish/conf.d/x.fish", config + "/fish"},
      {data + "/systemd/user/x.service", at("data_link") + "/systemd/user"},
      {data + "/dbus-1/services/x.service", at("data_link") + "/dbus-1/services"},
      {data + "/applications/x.desktop", at("data_link") + "/applications"},
      {home_ + "/.local/share/applications/x.desktop", home_ + "/.local/share/applications"},
      {home_ + "/.config/fish/config.fish", home_ + "/.config/fish"},
      {home_ + "/.local/bin/x", home_ + "/.local/bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fs::create_directories(fs::path(c.path).parent_path());
    EXPECT_TRUE(check_read_path(c.path).has_value());
    expect_refused(check_write_path(c.path), std::string(kWriteDeniedPrefix) + c.label + ")");
  }
  // .local/bin has no XDG form: a bin folder in the data folder is an ordinary one.
  fs::create_directories(data + "/bin");
  EXPECT_TRUE(check_write_path(data + "/bin/a.pdf").has_value());
}

// Matches the system and program zones below a scratch root for the life of the object.
class ZoneRootOverride {
 public:
  explicit ZoneRootOverride(const std::string& root) { set_zone_root_for_testing(root); }
  ~ZoneRootOverride() { set_zone_root_for_testing(""); }
  ZoneRootOverride(const ZoneRootOverride&) = delete;
  ZoneRootOverride& operator=(const ZoneRootOverride&) = delete;
};

// A scratch root standing for "/": the home folder in root/var/home/me, root/home a link to
// root/var/home, and the user's run folder.
class VarHomeTest : public ::testing::Test {
 protected:
  VarHomeTest()
      : root_(scratch_.path().string()),
        home_(root_ + "/var/home/me"),
        run_user_(root_ + "/run/user/" + std::to_string(::getuid())),
        zones_(root_),
        home_env_("HOME", home_),
        xdg_env_("XDG_CONFIG_HOME", std::nullopt),
        xdg_data_env_("XDG_DATA_HOME", std::nullopt) {
    fs::create_directories(home_);
    fs::create_directory_symlink(root_ + "/var/home", root_ + "/home");
  }

  ScratchDir scratch_;
  std::string root_;
  std::string home_;
  std::string run_user_;
  ZoneRootOverride zones_;
  EnvOverride home_env_;
  EnvOverride xdg_env_;
  EnvOverride xdg_data_env_;
};

TEST_F(VarHomeTest, HomeAndUserMountsAreAllowed) {
  const std::string read_denied(kReadDeniedPrefix);
  const std::string write_denied(kWriteDeniedPrefix);
  struct Case {
    const char* name;
    std::string path;
    std::string canonical;    // what both checks return when they allow it
    std::string read_error;   // empty: allowed
    std::string write_error;  // empty: allowed
  };
  const Case cases[] = {
      {"file in the home", home_ + "/Documents/a.pdf", home_ + "/Documents/a.pdf", "", ""},
      {"new file in the home", home_ + "/Documents/new.pdf", home_ + "/Documents/new.pdf", "", ""},
      {"the home itself", home_, home_, "", ""},
      {"through the /home link", root_ + "/home/me/Documents/a.pdf", home_ + "/Documents/a.pdf", "",
       ""},
      {"network share", run_user_ + "/gvfs/smb-share:server=nas,share=d/a.pdf",
       run_user_ + "/gvfs/smb-share:server=nas,share=d/a.pdf", "", ""},
      {"new file on a phone", run_user_ + "/gvfs/mtp:host=phone/new.pdf",
       run_user_ + "/gvfs/mtp:host=phone/new.pdf", "", ""},
      {"portal document", run_user_ + "/doc/3f2a/a.pdf", run_user_ + "/doc/3f2a/a.pdf", "", ""},
      {"removable medium", root_ + "/run/media/me/USB/a.pdf", root_ + "/run/media/me/USB/a.pdf", "",
       ""},
      {"secret in the home", home_ + "/.ssh/id", "", read_denied + home_ + "/.ssh)",
       write_denied + home_ + "/.ssh)"},
      {"autostart in the home", home_ + "/.config/autostart/x.desktop",
       home_ + "/.config/autostart/x.desktop", "", write_denied + home_ + "/.config/autostart)"},
      {"dot-file in the home", home_ + "/.bashrc", home_ + "/.bashrc", "",
       write_denied + home_ + "/.bashrc)"},
      {"another home", root_ + "/var/home/other/a.pdf", "", read_denied + root_ + "/var)",
       write_denied + root_ + "/var)"},
      {"the rest of /var", root_ + "/var/lib/x", "", read_denied + root_ + "/var)",
       write_denied + root_ + "/var)"},
      {"the rest of /run", run_user_ + "/bus", "", read_denied + root_ + "/run)",
       write_denied + root_ + "/run)"},
      {"system folder", root_ + "/etc/hosts", "", read_denied + root_ + "/etc)",
       write_denied + root_ + "/etc)"},
  };
  for (const auto& c : cases) {
    fs::create_directories(fs::path(c.path).parent_path());
    if (c.name == std::string_view("new file in the home") ||
        c.name == std::string_view("new file on a phone")) {
      continue;
    }
    if (!fs::exists(c.path)) write_file(c.path, "x");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = check_read_path(c.path);
    if (c.read_error.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, c.canonical);
    } else {
      expect_refused(read, c.read_error);
    }
    auto write = check_write_path(c.path);
    if (c.write_error.empty()) {
      ASSERT_TRUE(write.has_value()) << write.error().message();
      EXPECT_EQ(*write, c.canonical);
    } else {
      expect_refused(write, c.write_error);
    }
  }
}

// With $HOME given through the /home link, the canonical form in var/home is the user's home.
TEST_F(VarHomeTest, HomeGivenThroughTheLink) {
  EnvOverride linked_home("HOME", root_ + "/home/me");
  write_file(home_ + "/Documents/a.pdf", "x");
  write_file(home_ + "/.ssh/id", "x");
  EXPECT_EQ(check_read_path(home_ + "/Documents/a.pdf").value(), home_ + "/Documents/a.pdf");
  EXPECT_EQ(check_write_path(home_ + "/Documents/new.pdf").value(), home_ + "/Documents/new.pdf");
  expect_refused(check_read_path(home_ + "/.ssh/id"),
                 std::string(kReadDeniedPrefix) + root_ + "/home/me/.ssh)");
  expect_refused(check_write_path(home_ + "/.profile"),
                 std::string(kWriteDeniedPrefix) + home_ + "/.profile)");
}

TEST_F(PathPolicyTest, HomeReachedThroughALinkStillGuardsItsFiles) {
  write_file(home_ + "/.ssh/id.pdf", "x");
  const std::string home_link = at("home_link");
  fs::create_directory_symlink(home_, home_link);
  EnvOverride linked_home("HOME", home_link);
  expect_refused(check_read_path(home_ + "/.ssh/id.pdf"),
                 std::string(kReadDeniedPrefix) + home_link + "/.ssh)");
  expect_refused(check_write_path(home_ + "/.profile"),
                 std::string(kWriteDeniedPrefix) + home_ + "/.profile)");
}

TEST_F(PathPolicyTest, ConfigHomeFromTheEnvironment) {
  const std::string config = at("cfg");
  fs::create_directories(config + "/autostart");
  EnvOverride xdg("XDG_CONFIG_HOME", config);
  expect_refused(check_write_path(config + "/autostart/x.desktop"),
                 std::string(kWriteDeniedPrefix) + config + "/autostart)");
  EXPECT_TRUE(check_read_path(config + "/autostart/x.desktop").has_value());
  // The home-based folder stays guarded too.
  fs::create_directories(home_ + "/.config/autostart");
  EXPECT_FALSE(check_write_path(home_ + "/.config/autostart/x.desktop").has_value());
}

TEST(PathPolicyErrors, MessagesOfTheHelpers) {
  const AppError e = format_path_error(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(e.kind(), "pdf");
  EXPECT_EQ(e.message(), "Path non valido: No such file or directory (os error 2)");
  EXPECT_EQ(missing_file_name_error().message(), "Path senza file name");
  EXPECT_EQ(missing_file_name_error().code(), "pdf");
}

TEST(PathPolicyEnvironment, HomeAndTemporaryFolders) {
  {
    EnvOverride home("HOME", "/srv/ann");
    EXPECT_EQ(home_dir(), "/srv/ann");
  }
  {
    EnvOverride home("HOME", std::nullopt);
    auto h = home_dir();
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->front(), '/');
  }
  {
    EnvOverride tmp("TMPDIR", "/scratch/t");
    EXPECT_EQ(temp_dir(), fs::path("/scratch/t"));
  }
  {
    EnvOverride tmp("TMPDIR", "");
    EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  }
}

}  // namespace
}  // namespace quiva
