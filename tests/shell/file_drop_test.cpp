#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/file_drop.h"

namespace quiva::shell {
namespace {

using Paths = std::vector<std::string>;

TEST(UriList, LocalFileUrisBecomePathsAndEverythingElseIsSkipped) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string list;
    Paths expected;
  } cases[] = {
      {"one file, CRLF", "file:///home/ada/report.pdf\r\n", {"/home/ada/report.pdf"}},
      {"no line end at all", "file:///tmp/a.pdf", {"/tmp/a.pdf"}},
      {"percent-decoded, UTF-8 kept",
       "file:///tmp/My%20Doc%C3%A8%25.PDF\r\n",
       {"/tmp/My Docè%.PDF"}},
      {"escapes in either case", "file:///tmp/%c3%a8%C3%A8.pdf", {"/tmp/èè.pdf"}},
      {"scheme in capitals", "FILE:///tmp/a.pdf", {"/tmp/a.pdf"}},
      {"localhost in any case",
       "file://localhost/a.pdf\r\nfile://LocalHost/b.pdf",
       {"/a.pdf", "/b.pdf"}},
      {"this machine's host name",
       "file://workstation/a.pdf\r\nfile://WORKSTATION/b.pdf",
       {"/a.pdf", "/b.pdf"}},
      {"no authority", "file:/tmp/a.pdf", {"/tmp/a.pdf"}},
      {"another host", "file://fileserver/share/a.pdf", {}},
      {"a host with a port", "file://localhost:80/a.pdf", {}},
      {"a host and no path", "file://localhost", {}},
      {"relative", "file:a.pdf\r\nfile:", {}},
      {"other schemes",
       "https://example.com/a.pdf\r\nsmb://server/a.pdf\r\n/tmp/a.pdf\r\nfil:///a.pdf",
       {}},
      {"a query or a fragment", "file:///tmp/a.pdf?x=1\r\nfile:///tmp/b.pdf#page=2", {}},
      {"a broken escape", "file:///tmp/a%2.pdf\r\nfile:///tmp/a%G1.pdf\r\nfile:///tmp/a%", {}},
      {"an escaped NUL", "file:///tmp/a%00.pdf", {}},
      {"not UTF-8",
       "file:///tmp/%FF.pdf\r\nfile:///tmp/%C0%AF.pdf\r\nfile:///tmp/%ED%A0%80.pdf\r\nfile:///tmp/"
       "%C3",
       {}},
      {"comments, blank lines and blanks around a URI",
       "# dragged from a file manager\r\n\r\n  file:///tmp/a.pdf \t\r\n\n#file:///tmp/b.pdf\n",
       {"/tmp/a.pdf"}},
      {"the data ends at a NUL", "file:///tmp/a.pdf\r\n\0file:///tmp/b.pdf"s, {"/tmp/a.pdf"}},
      {"list order kept, skipped lines dropped",
       "file:///tmp/b.txt\r\nhttps://example.com/x\r\nfile:///tmp/A.PDF\r\nfile://elsewhere/"
       "c.pdf\r\nfile:///tmp/a.pdf",
       {"/tmp/b.txt", "/tmp/A.PDF", "/tmp/a.pdf"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Paths paths = local_paths_from_uri_list(c.list, "workstation");
    EXPECT_EQ(paths, c.expected);
    // Every path goes to the page as JSON text.
    EXPECT_NO_THROW((void)nlohmann::json(paths).dump());
  }
}

TEST(UriList, WithoutAHostNameOnlyEmptyAndLocalhostAreLocal) {
  EXPECT_EQ(local_paths_from_uri_list("file:///a\r\nfile://localhost/b\r\nfile://x/c", ""),
            (Paths{"/a", "/b"}));
}

TEST(FileDrop, AFileDropIsHandedOutOnce) {
  FileDropTracker tracker("workstation");
  tracker.motion(1);
  tracker.motion(1);  // every pointer move over the window reports the same drag again
  tracker.uri_list_received(1, "file:///docs/one.pdf\r\nfile:///docs/two%20b.pdf\r\n");
  EXPECT_EQ(tracker.drop(1), (Paths{"/docs/one.pdf", "/docs/two b.pdf"}));
  EXPECT_EQ(tracker.drop(1), std::nullopt);
}

TEST(FileDrop, DropsWithoutLocalFilesStayWithTheWebView) {
  struct Case {
    const char* name;
    std::optional<const char*> uri_list;  // nothing: the drag brought no URI list
  } cases[] = {
      {"plain text or an image: no URI list", std::nullopt},
      {"links from a browser", "https://example.com/a.pdf\r\n"},
      {"files of another machine", "file://fileserver/a.pdf\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDropTracker tracker("workstation");
    tracker.motion(7);
    if (c.uri_list) tracker.uri_list_received(7, *c.uri_list);
    EXPECT_EQ(tracker.drop(7), std::nullopt);
  }
}

TEST(FileDrop, DataOfAnotherDragIsNeverUsed) {
  FileDropTracker tracker("workstation");
  // A drag that left without a drop, then a text drag: the earlier files are forgotten.
  tracker.motion(1);
  tracker.uri_list_received(1, "file:///docs/old.pdf");
  tracker.motion(2);
  EXPECT_EQ(tracker.drop(2), std::nullopt);

  // Late data of an earlier drag does not become the current drag's.
  tracker.motion(3);
  tracker.uri_list_received(1, "file:///docs/old.pdf");
  EXPECT_EQ(tracker.drop(3), std::nullopt);

  // A drop reported for a drag that is not the current one takes nothing, and leaves the
  // current drag's files for its own drop.
  tracker.motion(4);
  tracker.uri_list_received(4, "file:///docs/new.pdf");
  EXPECT_EQ(tracker.drop(1), std::nullopt);
  EXPECT_EQ(tracker.drop(4), (Paths{"/docs/new.pdf"}));
}

}  // namespace
}  // namespace quiva::shell
