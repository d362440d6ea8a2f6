#include "pdf/pages/split.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>

#include <gtest/gtest.h>

#include "core/path_policy.h"
#include "pdf/pages/pages_fixture.h"

namespace quiva {
namespace {

using Groups = std::vector<PageGroup>;

Groups individual(std::uint32_t n) { return single_page_groups(0, n); }

TEST(ParsePageRanges, ReadsOneBasedTextIntoZeroBasedGroups) {
  struct Case {
    const char* name;
    const char* text;
    std::uint32_t pages;
    Groups expected;
  };
  const Case cases[] = {
      {"range and single", "1-3, 5", 10, {{0, 1, 2}, {4}}},
      {"end clamped to last page", "8-20", 10, {{7, 8, 9}}},
      {"open start counts as page 1", "-4", 10, {{0, 1, 2, 3}}},
      {"unreadable start counts as page 1", "x-2", 10, {{0, 1}}},
      {"zero is the first page", "0", 10, {{0}}},
      {"zero-to-one range", "0-1", 10, {{0}}},
      {"plus sign accepted", "+2,+3-+4", 10, {{1}, {2, 3}}},
      {"end text keeps further hyphens, unreadable end is page 1", "1--3", 10, {{0}}},
      {"order kept, repeats and overlaps kept",
       "2-4, 1, 1-2,1-2",
       5,
       {{1, 2, 3}, {0}, {0, 1}, {0, 1}}},
      {"white space around pieces and bounds", " \t2 - 3 ,\u00a04\u2003", 5, {{1, 2}, {3}}},
      {"empty pieces ignored", ",,3,,", 5, {{2}}},
      {"bound above u32 range counts as page 1", "4294967296-2", 5, {{0, 1}}},
      {"largest u32 end clamps", "5-4294967295", 5, {{4}}},
      {"single page past the end falls back", "11", 10, individual(10)},
      {"reversed range falls back", "5-3", 10, individual(10)},
      {"start past the end falls back", "12-14", 10, individual(10)},
      {"open end falls back", "3-", 10, individual(10)},
      {"letters fall back", "abc", 10, individual(10)},
      {"lone plus ignored", "+", 3, individual(3)},
      {"too large single ignored", "4294967296", 3, individual(3)},
      {"empty text", "", 5, individual(5)},
      {"no pages, nothing", "1-3", 0, {}},
      {"no pages, empty text", "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_page_ranges(c.text, c.pages), c.expected);
  }
}

TEST(SplitGroups, ModesPickTheirGroups) {
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    std::optional<std::string> mode;
    std::optional<std::uint32_t> every_n;
    std::optional<std::string> ranges;
    std::uint32_t pages;
    Groups expected;
  };
  const Case cases[] = {
      {"individual", "individual", std::nullopt, none, 3, {{0}, {1}, {2}}},
      {"missing mode", none, std::nullopt, none, 2, {{0}, {1}}},
      {"mode compared case-sensitively", "Ranges", 2, "1-2", 3, individual(3)},
      {"unknown mode", "odd", std::nullopt, none, 2, individual(2)},
      {"every 2 of 5", "every-n", 2, none, 5, {{0, 1}, {2, 3}, {4}}},
      {"every 0 counts as 1", "every-n", 0, none, 3, individual(3)},
      {"every missing counts as 1", "every-n", std::nullopt, none, 3, individual(3)},
      {"every 9 of 5", "every-n", 9, none, 5, {{0, 1, 2, 3, 4}}},
      {"every u32 max does not wrap", "every-n", 4294967295u, none, 3, {{0, 1, 2}}},
      {"ranges ignores everyN", "ranges", 2, "2-4, 1", 5, {{1, 2, 3}, {0}}},
      {"ranges missing", "ranges", std::nullopt, none, 2, individual(2)},
      {"individual ignores ranges", "individual", std::nullopt, "1-2", 2, individual(2)},
      {"no pages, every-n", "every-n", 2, none, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_groups(c.mode, c.every_n, c.ranges, c.pages), c.expected);
  }
}

TEST(SplitNames, PartNamesAndStems) {
  EXPECT_EQ(part_file_name("report", 1), "report_parte001.pdf");
  EXPECT_EQ(part_file_name("report", 42), "report_parte042.pdf");
  EXPECT_EQ(part_file_name("report", 999), "report_parte999.pdf");
  EXPECT_EQ(part_file_name("report", 1000), "report_parte1000.pdf");

  struct Case {
    const char* path;
    const char* stem;
  };
  const Case cases[] = {
      {"/d/report.pdf", "report"},    {"/d/a.tar.pdf", "a.tar"},
      {"/d/.hidden", ".hidden"},      {"/d/noext", "noext"},
      {"/d/trail.", "trail"},         {"/d/r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9"},
      {"/d/bad\xff.pdf", "document"}, {"/", "document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(split_stem(c.path), c.stem);
  }
}

// ---- splitting files through the engine ----

using pages_test::flat_pdf;
using pages_test::page_ids;
using pages_test::read_file;
using pages_test::write_file;

class SplitPdf : public pages_test::EngineTest {
 protected:
  std::string out(const std::string& name) { return (dir.path() / "out" / name).string(); }
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directory(dir.path() / "out");
  }
  std::vector<std::string> out_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SplitPdf, WritesOnePartPerGroup) {
  write_file(dir / "report.pdf", flat_pdf(5));
  struct Case {
    const char* name;
    std::optional<std::string> mode;
    std::optional<std::uint32_t> every_n;
    std::optional<std::string> ranges;
    std::vector<std::vector<int>> parts;  // fixture page ids per part
  };
  const Case cases[] = {
      {"individual", "individual", std::nullopt, std::nullopt, {{1}, {2}, {3}, {4}, {5}}},
      {"every 2", "every-n", 2, std::nullopt, {{1, 2}, {3, 4}, {5}}},
      {"every 9", "every-n", 9, std::nullopt, {{1, 2, 3, 4, 5}}},
      {"ranges", "ranges", std::nullopt, "2-4, 1", {{2, 3, 4}, {1}}},
      {"same range twice", "ranges", std::nullopt, "1-2,1-2", {{1, 2}, {1, 2}}},
      {"ranges past the end fall back", "ranges", std::nullopt, "9-12", {{1}, {2}, {3}, {4}, {5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
    auto r = split_pdf(dir / "report.pdf", dir / "out", c.mode, c.every_n, c.ranges);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->size(), c.parts.size());
    for (std::size_t k = 0; k < c.parts.size(); ++k) {
      const std::string expected = out(part_file_name("report", k + 1));
      EXPECT_EQ((*r)[k], expected);
      EXPECT_EQ(page_ids(expected), c.parts[k]);
    }
    EXPECT_EQ(out_names().size(), c.parts.size());
  }
  pages_test::expect_qpdf_check(out("report_parte001.pdf"));
  if (auto text = pages_test::page_text(out("report_parte001.pdf"), 1)) {
    EXPECT_EQ(*text, "Page 1");
  }
}

TEST_F(SplitPdf, DocumentWithoutPagesWritesNothing) {
  write_file(dir / "empty.pdf", flat_pdf(0));
  for (const char* mode : {"individual", "every-n", "ranges"}) {
    SCOPED_TRACE(mode);
    auto r = split_pdf(dir / "empty.pdf", dir / "out", std::string(mode), 2, "1-3");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_TRUE(r->empty());
  }
  EXPECT_TRUE(out_names().empty());
}

TEST_F(SplitPdf, ExistingPartIsReplacedButALinkIsRefused) {
  write_file(dir / "doc.pdf", flat_pdf(2));
  write_file(out("doc_parte001.pdf"), "old contents");
  ::chmod(out("doc_parte001.pdf").c_str(), 0600);
  auto r = split_pdf(dir / "doc.pdf", dir / "out", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(page_ids(out("doc_parte001.pdf")), (std::vector<int>{1}));
  EXPECT_EQ(pages_test::file_mode(out("doc_parte001.pdf")), 0600u);

  // A link planted under a part's name must not let the split write elsewhere.
  write_file(dir / "victim.txt", "keep me");
  std::filesystem::remove(out("doc_parte002.pdf"));
  std::filesystem::create_symlink(dir / "victim.txt", out("doc_parte002.pdf"));
  r = split_pdf(dir / "doc.pdf", dir / "out", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Parte 2 (doc_parte002.pdf): " + std::string(kPathSymlinkMessage));
  EXPECT_EQ(read_file(dir / "victim.txt"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(out("doc_parte002.pdf")));
}

// Temporaries that a killed split left beside its parts go with the next split of those parts,
// once they are old enough; others stay.
TEST_F(SplitPdf, StaleTemporariesOfThePartsAreRemoved) {
  write_file(dir / "doc.pdf", flat_pdf(2));
  struct Left {
    std::string name;
    int age_seconds;
    bool removed;
  };
  const Left left[] = {
      {".doc_parte001.pdf.k1ll3d.tmp", 300, true},
      {".doc_parte002.pdf.k1ll3d.tmp", 300, true},
      {".doc_parte003.pdf.k1ll3d.tmp", 300, false},  // not a part of this split
      {".doc_parte002.pdf.young0.tmp", 0, false},    // too young to be taken for a left-over
  };
  for (const Left& l : left) {
    write_file(out(l.name), "half a part");
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= l.age_seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, out(l.name).c_str(), times, 0), 0);
  }
  auto r = split_pdf(dir / "doc.pdf", dir / "out", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  for (const Left& l : left) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(std::filesystem::exists(out(l.name)), !l.removed);
  }
  EXPECT_EQ(page_ids(out("doc_parte002.pdf")), (std::vector<int>{2}));
}

// A part that cannot be replaced (here a folder holds its name) is found before any part is
// written: the folder is left as it was, and the error names the part.
TEST_F(SplitPdf, PartThatCannotBeReplacedStopsTheSplitBeforeItWrites) {
  write_file(dir / "doc.pdf", flat_pdf(4));
  std::filesystem::create_directory(out("doc_parte003.pdf"));
  auto r = split_pdf(dir / "doc.pdf", dir / "out", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(r.error().message(), "Parte 3 (doc_parte003.pdf): Is a directory (os error 21)");
  EXPECT_EQ(out_names(), (std::vector<std::string>{"doc_parte003.pdf"}));
  EXPECT_TRUE(std::filesystem::is_empty(out("doc_parte003.pdf")));
}

// Limits the size of the files this process writes (RLIMIT_FSIZE) while it lives; a write past
// the limit fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  void (*old_handler_)(int) = SIG_DFL;
};

// A split that fails half-way (a part that does not fit on the disk) replaces none of the parts
// of an earlier split and leaves no temporary file: the folder never mixes parts of two splits.
TEST_F(SplitPdf, FailureHalfWayLeavesTheEarlierSplitWhole) {
  write_file(dir / "doc.pdf", flat_pdf(300));
  // The earlier split: five parts of 60 pages.
  auto earlier = split_pdf(dir / "doc.pdf", dir / "out", "every-n", 60, std::nullopt);
  ASSERT_TRUE(earlier.has_value()) << earlier.error().message();
  ASSERT_EQ(earlier->size(), 5u);
  std::vector<std::string> before;
  for (const std::string& part : *earlier) before.push_back(read_file(part));

  // The new split makes a small first part and a large second one; the limit lies between.
  const std::string ranges = "1, 1-300, 2, 3, 4";
  std::filesystem::create_directory(dir.path() / "probe");
  auto probe = split_pdf(dir / "doc.pdf", dir / "probe", "ranges", std::nullopt, ranges);
  ASSERT_TRUE(probe.has_value()) << probe.error().message();
  const auto small = std::filesystem::file_size(probe->at(0));
  const auto large = std::filesystem::file_size(probe->at(1));
  ASSERT_LT(small * 2, large);

  Result<std::vector<std::string>> r = std::vector<std::string>{};
  {
    FileSizeLimit limit((small + large) / 2);
    r = split_pdf(dir / "doc.pdf", dir / "out", "ranges", std::nullopt, ranges);
  }
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(r.error().message().rfind("Parte 2 (doc_parte002.pdf): ", 0), 0u)
      << r.error().message();
  EXPECT_NE(r.error().message().find("File too large"), std::string::npos) << r.error().message();
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= 5; ++k) names.push_back(part_file_name("doc", k));
  EXPECT_EQ(out_names(), names);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_TRUE(read_file(out(names[k])) == before[k]) << "the part was replaced";
  }
}

TEST_F(SplitPdf, RefusalsAndUnreadableSource) {
  write_file(dir / "doc.pdf", flat_pdf(2));
  write_file(dir / "junk.pdf", "no PDF here");
  struct Case {
    const char* name;
    std::string path;
    std::string output_dir;
    std::string message_prefix;  // empty: any engine text
  };
  const Case cases[] = {
      {"input with ..", dir / "x/../doc.pdf", dir / "out", std::string(kPathDotDotMessage)},
      {"protected folder", dir / "doc.pdf", "/etc", std::string(kWriteDeniedPrefix)},
      {"folder whose parent is missing", dir / "doc.pdf", dir / "no/such",
       std::string(kParentMissingMessage)},
      {"folder not created by the split", dir / "doc.pdf", dir / "missing", ""},
      {"not a PDF", dir / "junk.pdf", dir / "out", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = split_pdf(c.path, c.output_dir, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code(), "pdf");
    EXPECT_EQ(r.error().message().rfind(c.message_prefix, 0), 0u) << r.error().message();
    EXPECT_FALSE(r.error().message().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(out_names().empty());
}

TEST_F(SplitPdf, ThousandthPartHasFourDigits) {
  write_file(dir / "big.pdf", flat_pdf(1000));
  auto r = split_pdf(dir / "big.pdf", dir / "out", "individual", std::nullopt, std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(r->size(), 1000u);
  EXPECT_EQ(r->front(), out("big_parte001.pdf"));
  EXPECT_EQ(r->back(), out("big_parte1000.pdf"));
  EXPECT_EQ(page_ids(r->back()), (std::vector<int>{1000}));
}

}  // namespace
}  // namespace quiva
