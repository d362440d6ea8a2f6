#include "shell/plugins/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/app_folders_fixture.h"
#include "support/test_files.h"

namespace quiva::shell {
namespace {

namespace fs = std::filesystem;

// The application's folders in a scratch folder, a file outside them and the native store.
class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override { folders_ = test_fixtures::make_app_folders(root_); }
  testing_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
  system::AppFolders folders_;
};

TEST_F(FileCommands, WorkInsideTheScopeAndRefuseOutside) {
  FsScope scope(folders_);
  const std::string note = (folders_.data / "note.txt").string();
  ASSERT_TRUE(run_fs_command(scope, "write_text_file", {{"path", note}, {"data", "hello"}}));
  EXPECT_EQ(run_fs_command(scope, "read_text_file", {{"path", note}}).value(), "hello");
  EXPECT_EQ(run_fs_command(scope, "read_file", {{"path", note}}).value(),
            nlohmann::json::array({104, 101, 108, 108, 111}));
  nlohmann::json append_args = {{"path", note}, {"data", nlohmann::json::array({33})}};
  append_args["options"]["append"] = true;
  auto appended = run_fs_command(scope, "write_file", append_args);
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(run_fs_command(scope, "read_text_file", {{"path", note}}).value(), "hello!");
  EXPECT_EQ(run_fs_command(scope, "exists", {{"path", note}}).value(), true);

  const std::string secret = (root_ / "outside/secret").string();
  auto refused = run_fs_command(scope, "copy_file", {{"fromPath", secret}, {"toPath", note}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "forbidden path: " + secret);
  auto store = run_fs_command(scope, "write_text_file",
                              {{"path", folders_.store_file().string()}, {"data", "{}"}});
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().rfind("forbidden path: ", 0), 0u);
  auto bad =
      run_fs_command(scope, "write_file", {{"path", note}, {"data", nlohmann::json::array({300})}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args: `data` must be a list of bytes");
  EXPECT_EQ(run_fs_command(scope, "watch", {{"path", note}}).error(),
            "fs|watch is not supported by this shell");
}

// A private folder and file: mkdir and write_file take the mode they are given, also over a
// folder or file that was already there with wider permissions.
TEST_F(FileCommands, GiveWhatTheyCreateTheRequestedMode) {
  FsScope scope(folders_);
  const fs::path folder = folders_.data / "shares";
  const fs::path file = folder / "a.pdf";
  const auto mode_of = [](const fs::path& p) {
    return fs::status(p).permissions() & fs::perms::all;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    nlohmann::json mkdir = {{"path", folder.string()}};
    mkdir["options"] = {{"recursive", true}, {"mode", 0700}};
    ASSERT_TRUE(run_fs_command(scope, "mkdir", mkdir));
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
    nlohmann::json write = {{"path", file.string()}, {"data", nlohmann::json::array({37, 80})}};
    write["options"] = {{"mode", 0600}};
    auto written = run_fs_command(scope, "write_file", write);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testing_support::read_file(file), "%P");
    fs::permissions(folder, fs::perms::all);
    fs::permissions(file, fs::perms::all);
  }
}

TEST(PathCommands, JoinBasenameAndFolders) {
  system::AppFolders folders;
  folders.data = "/home/u/.local/share/com.bremtal.quiva";
  using nlohmann::json;
  struct Case {
    const char* command;
    json args;
    json expected;
  } cases[] = {
      {"join", {{"paths", {"/a/b", "c", "../d.pdf"}}}, "/a/b/d.pdf"},
      {"basename", {{"path", "/a/b/report.pdf"}}, "report.pdf"},
      {"basename", {{"path", "/a/b/report.pdf"}, {"ext", ".pdf"}}, "report"},
      {"dirname", {{"path", "/a/b/report.pdf"}}, "/a/b"},
      {"extname", {{"path", "/a/b/report.pdf"}}, "pdf"},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"normalize", {{"path", "/a/./b//c/../d"}}, "/a/b/d"},
      {"resolve_directory",
       {{"directory", "AppLocalData"}, {"path", "shares"}},
       "/home/u/.local/share/com.bremtal.quiva/shares"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto result = run_path_command(folders, c.command, c.args);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected);
  }
  EXPECT_EQ(run_path_command(folders, "resolve_directory", {{"directory", "Root"}}).error(),
            "unknown path: Root");
}

}  // namespace
}  // namespace quiva::shell
