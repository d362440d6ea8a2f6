#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview_tuning.h"
#include "support/test_files.h"
#include "support/test_support.h"

namespace quiva::shell {
namespace {

TEST(GpuRenderNode, OnlyARenderNodeCountsAndAMissingFolderMeansNone) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool expected;
  };
  const Case cases[] = {
      {"a render node beside a card", {"card0", "renderD128"}, true},
      {"a card only (display without render node)", {"card0"}, false},
      {"an empty folder", {}, false},
      {"a name that only contains the prefix", {"by-path/renderD128-link", "xrenderD1"}, false},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir dri;
    for (const std::string& entry : c.entries) dri.touch(entry);
    EXPECT_EQ(gpu_render_node_present(dri.path()), c.expected) << c.name;
  }
  testing_support::ScratchDir scratch;
  EXPECT_FALSE(gpu_render_node_present(scratch.path() / "absent"));
}

TEST(WebKitEnvironment, SoftwareDrawingTurnsOffSharedGpuBuffersUnlessTheUserSaidOtherwise) {
  struct Case {
    const char* name;
    bool software;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"no GPU: WebKit is told", true, std::nullopt, "1"},
      {"a GPU: nothing is set", false, std::nullopt, std::nullopt},
      {"the user's own value stays", true, "0", "0"},
  };
  for (const Case& c : cases) {
    testing_support::EnvOverride env("WEBKIT_DISABLE_DMABUF_RENDERER", c.before);
    prepare_webkit_environment(c.software);
    const char* value = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    EXPECT_EQ(value != nullptr ? std::optional<std::string>(value) : std::nullopt, c.after)
        << c.name;
  }
}

}  // namespace
}  // namespace quiva::shell
