#include "core/path_policy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::EnvOverride;
using testing_support::ScratchDir;
using testing_support::write_text;

const std::string kSymlink(kPathSymlinkMessage);

// Each test gets a scratch folder with a home folder inside it, and HOME pointing there.
class PathPolicyTest : public ::testing::Test {
 protected:
  PathPolicyTest()
      : home_(scratch_ / "home"),
        home_env_("HOME", home_),
        xdg_env_("XDG_CONFIG_HOME", std::nullopt) {
    fs::create_directories(home_);
  }

  std::string at(const std::string& rest) const { return scratch_ / rest; }

  ScratchDir scratch_;
  std::string home_;
  EnvOverride home_env_;
  EnvOverride xdg_env_;
};

void expect_refused(const Result<std::string>& r, const std::string& message) {
  ASSERT_FALSE(r.has_value()) << "accepted as " << *r;
  EXPECT_EQ(r.error().variant(), AppError::Variant::Pdf);
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(r.error().message(), message);
}

TEST_F(PathPolicyTest, ValidationRefusals) {
  write_text(at("docs/a.pdf"), "x");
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
  write_text(at("docs/a.pdf"), "x");
  write_text(at("docs/.../b.pdf"), "x");
  write_text(at("plain.txt"), "x");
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
  write_text(at("work/a.pdf"), "x");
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
  write_text(at("abs.pdf"), "x");
  EXPECT_EQ(check_read_path(at("abs.pdf")).value(), at("abs.pdf"));
}

TEST_F(PathPolicyTest, ReturnedTextReplacesIllFormedBytes) {
  const std::string name = "caf\xE9.pdf";  // Latin-1, not UTF-8
  write_text(at(name), "x");
  auto r = check_read_path(at(name));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, at("caf\xEF\xBF\xBD.pdf"));
  // validate_path itself keeps the real bytes.
  EXPECT_EQ(validate_path(at(name)).value().filename().string(), name);
}

TEST(PathPolicyZones, LabelsOfProtectedZones) {
  EnvOverride home("HOME", "/home/ann");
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
  write_text(home_ + "/.ssh/k.pdf", "x");
  write_text(home_ + "/.notes.pdf", "x");
  write_text(home_ + "/Documents/.notes.pdf", "x");
  write_text(home_ + "/.config/autostart/a.pdf", "x");
  write_text(home_ + "/.config/other/a.pdf", "x");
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
  };
  fs::create_directories(home_ + "/.config/systemd/user");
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

TEST_F(PathPolicyTest, HomeReachedThroughALinkStillGuardsItsFiles) {
  write_text(home_ + "/.ssh/id.pdf", "x");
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
