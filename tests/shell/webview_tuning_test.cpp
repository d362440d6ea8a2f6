#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/webview_tuning.h"
#include "support/test_files.h"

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

}  // namespace
}  // namespace quiva::shell
