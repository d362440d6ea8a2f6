#include "shell/plugins/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/permissions.h"
#include "shell/shell_state.h"
#include "support/test_files.h"

namespace quiva::shell {
namespace {

using nlohmann::json;

// Deliberately neither granted nor handled: image|from_path reads any file, bypassing the fs
// scope, and the developer tools stay off.
const std::vector<std::string> kWithheld = {"plugin:image|from_path",
                                            "plugin:webview|internal_toggle_devtools"};

TEST(PluginRegistry, EveryGrantedCommandHasAHandlerAndEveryHandlerIsGranted) {
  const std::vector<std::string> registered = registered_plugin_commands();
  EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()).size(), registered.size())
      << "a command is registered twice";
  std::vector<std::string> granted;
  for (std::string_view name : granted_plugin_commands()) granted.emplace_back(name);
  EXPECT_EQ(registered, granted);
  for (const std::string& name : granted) {
    SCOPED_TRACE(name);
    EXPECT_NE(find_plugin_handler(name), nullptr);
  }
  for (const std::string& name : registered) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check_grant(name, "main", true), std::nullopt);
  }
  for (const std::string& name : kWithheld) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find_plugin_handler(name), nullptr);
    EXPECT_EQ(check_grant(name, "main", true), name + " not allowed by ACL");
  }
}

TEST(PluginRegistry, FamiliesHaveOneNameEachAndLookupsNeedTheWholeName) {
  std::set<std::string_view> names;
  for (const PluginFamily* family : plugin_families()) {
    EXPECT_TRUE(names.insert(family->name).second) << family->name;
    EXPECT_FALSE(family->commands.empty()) << family->name;
  }
  for (const char* name : {"plugin:fs", "plugin:fs|", "fs|exists", "plugin:|exists",
                           "plugin:fs|exists ", "plugin:FS|exists", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find_plugin_handler(name), nullptr);
  }
  EXPECT_NE(find_plugin_handler("plugin:fs|exists"), nullptr);
}

// The handlers that need no window, run as the bridge runs them.
class PluginCalls : public ::testing::Test {
 protected:
  PluginCalls() {
    shell_.config.folders.config = scratch_.make_dir("config");
    shell_.config.folders.data = scratch_.make_dir("data");
    shell_.config.folders.cache = scratch_.make_dir("cache");
    shell_.config.folders.log = scratch_.make_dir("log");
    shell_.scope = std::make_unique<FsScope>(shell_.config.folders);
  }

  struct Answer {
    int count = 0;
    bool resolved = false;
    json value;
  };

  Answer call(const std::string& name, const json& args = json::object()) {
    Answer a;
    run_plugin_command(shell_, name, args, [&a](bool resolved, const std::string& text) {
      ++a.count;
      a.resolved = resolved;
      a.value = json::parse(text);
    });
    EXPECT_EQ(a.count, 1) << name << " must answer once, at once";
    return a;
  }

  testing_support::ScratchDir scratch_;
  Shell shell_;
};

TEST_F(PluginCalls, AnswerWithTheirValuesAndRefusals) {
  const std::string inside = (shell_.config.folders.data / "note.txt").string();
  struct Case {
    std::string name;
    json args;
    bool resolved;
    json value;
  };
  const Case cases[] = {
      {"plugin:app|version", {}, true, "0.2.7"},
      {"plugin:app|name", {}, true, "Quiva"},
      {"plugin:app|identifier", {}, true, "com.bremtal.quiva"},
      {"plugin:app|bundle_type", {}, true, nullptr},
      {"plugin:app|supports_multiple_windows", {}, true, false},
      {"plugin:deep-link|get_current", {}, true, nullptr},
      {"plugin:clipboard-manager|write_text",
       {{"text", 42}},
       false,
       "invalid args: `text` must be a string"},
      {"plugin:webview|get_all_webviews",
       {},
       true,
       json::array({{{"label", "main"}, {"windowLabel", "main"}}})},
      {"plugin:event|listen", {{"event", "file-drop"}, {"handler", 7}}, true, 7},
      {"plugin:event|listen", {{"handler", 7}}, false, "invalid args: `event` must be a string"},
      {"plugin:event|emit_to", {}, false, "invalid args: `event` must be a string"},
      {"plugin:event|emit", {{"event", "x"}, {"payload", 1}}, true, nullptr},
      {"plugin:event|unlisten", {{"event", "x"}, {"eventId", 7}}, true, nullptr},
      {"plugin:fs|write_text_file", {{"path", inside}, {"data", "hi"}}, true, nullptr},
      {"plugin:fs|exists", {{"path", inside}}, true, true},
      {"plugin:fs|read_text_file", {{"path", inside}}, true, "hi"},
      {"plugin:fs|exists", {{"path", "/etc/passwd"}}, false, "forbidden path: /etc/passwd"},
      {"plugin:path|join", {{"paths", {"/a", "b/../c"}}}, true, "/a/c"},
      {"plugin:path|resolve_directory",
       {{"directory", "AppConfig"}},
       true,
       shell_.config.folders.config.string()},
      {"plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       false,
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|reveal_item_in_dir",
       {{"path", "relative"}},
       false,
       "invalid args: `path` must be an absolute path"},
      {"plugin:shell|open",
       {{"path", "javascript:alert(1)"}},
       false,
       "Scoped shell IO error: unable to open javascript:alert(1)"},
      // Granted without a meaning here, and names the registry does not know.
      {"plugin:fs|write", {}, false, "fs|write is not supported by this shell"},
      {"plugin:menu|new", {}, false, "menu|new is not supported by this shell"},
      {"plugin:tray|new", {}, false, "tray|new is not supported by this shell"},
      {"plugin:window|current_monitor",
       {},
       false,
       "window|current_monitor is not supported by this shell"},
      {"plugin:nosuch|thing", {}, false, "nosuch|thing is not supported by this shell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const Answer a = call(c.name, c.args);
    EXPECT_EQ(a.resolved, c.resolved);
    EXPECT_EQ(a.value, c.value);
  }
}

TEST_F(PluginCalls, TheStartLinkWaitsForTheFirstDeepLinkListener) {
  shell_.start_links = {"quiva://open?file=a.pdf"};
  shell_.held_events = {{"deep-link", json::array({"quiva://open?file=a.pdf"}).dump()}};
  EXPECT_EQ(call("plugin:deep-link|get_current").value, json::array({"quiva://open?file=a.pdf"}));
  call("plugin:event|listen", {{"event", "file-drop"}});
  EXPECT_EQ(shell_.held_events.size(), 1u) << "only a deep-link listener takes it";
  // Without a handler id the listener gets the next native one.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "deep-link"}}).value, 2);
  EXPECT_TRUE(shell_.listened_events.contains("deep-link"));
  EXPECT_TRUE(shell_.held_events.empty());
}

TEST_F(PluginCalls, AFileFromASecondStartWaitsUntilThePageListensForIt) {
  // Sent before the page listens: kept, in order, apart from the other held events.
  deliver_event_now(&shell_, "open-file", json("/docs/a.pdf").dump());
  deliver_event_now(&shell_, "deep-link", json("quiva://share/x").dump());
  deliver_event_now(&shell_, "open-file", json("/docs/b.pdf").dump());
  deliver_event_now(&shell_, "file-drop", json::object({{"paths", json::array()}}).dump());
  ASSERT_EQ(shell_.held_events.size(), 3u) << "a drop is never held";
  call("plugin:event|listen", {{"event", "open-file"}, {"handler", 1}});
  EXPECT_TRUE(shell_.listened_events.contains("open-file"));
  ASSERT_EQ(shell_.held_events.size(), 1u);
  EXPECT_EQ(shell_.held_events[0].name, "deep-link");
  // Once the page listens, later files go straight to it.
  deliver_event_now(&shell_, "open-file", json("/docs/c.pdf").dump());
  EXPECT_EQ(shell_.held_events.size(), 1u);
}

}  // namespace
}  // namespace quiva::shell
