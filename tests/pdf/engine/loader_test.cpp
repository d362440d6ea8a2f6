#include "pdf/engine/loader.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "pdf/engine/binding_test_support.h"
#include "pdf/engine/pdfium.h"
#include "pdf/objects/qpdf_util.h"

namespace quiva {
namespace {

using testing_support::list_dir;
using testing_support::pdf_from_objects;
using testing_support::ProbeSandbox;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::simple_pdf;
using testing_support::write_file;

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Points TMPDIR at a folder of the test for the scope.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// Not a PDF at all: neither library opens it.
const char kNotPdf[] = "Hello, this is plain text with a .pdf name.\n";
// A PDF header and nothing QPDF can rebuild a document from (no objects, no trailer); the fake
// engine accepts anything that begins with "%PDF".
const char kHeaderOnly[] = "%PDF-1.4\nthis file lost every object\n";

TEST(QpdfLoad, WellFormedFileLoadsFromMemoryAndErrorsNameTheFile) {
  ScratchDir dir;
  write_file(dir.path() / "two.pdf", simple_pdf(2));
  write_file(dir.path() / "text.pdf", kNotPdf);
  auto doc = qpdf_load_file(dir.str("two.pdf"));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ((*doc)->getAllPages().size(), 2u);

  auto missing = qpdf_load_file(dir.str("missing.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "Cannot read " + dir.str("missing.pdf") + ": No such file or directory (os error 2)");

  auto text = qpdf_load_file(dir.str("text.pdf"));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), "pdf");
  EXPECT_NE(text.error().message().find(dir.str("text.pdf")), std::string::npos)
      << text.error().message();
}

TEST(QpdfCall, ExceptionsBecomePdfErrorsWithTheLibraryMessage) {
  auto thrown = qpdf_call([]() -> int { throw std::runtime_error("bad stream"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), AppError::pdf("bad stream"));
  auto odd = qpdf_call([] { throw 42; });
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), AppError::pdf("unknown error"));
  auto fine = qpdf_call([] { return 7; });
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, 7);
}

// Files QPDF loads itself never reach the engine: no temporary file, no engine needed.
TEST(LoadPdfWithRepair, FilesQpdfReadsLoadDirectlyWithoutWritingAnything) {
  ScratchDir dir;
  const std::string good = simple_pdf(3);
  const std::string header = good.substr(0, good.find("xref"));
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t pages;
  };
  const Case cases[] = {
      {"well formed", good, 3},
      // Cut off before the cross-reference table, with a trailer and no startxref.
      {"no xref table", header + "trailer\n<< /Size 6 /Root 1 0 R >>\n%%EOF\n", 3},
      // Every offset of the cross-reference table is wrong: QPDF rebuilds the table.
      {"broken xref table",
       pdf_from_objects(
           {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
           {.version = "1.4", .xref_shift = 7}),
       1},
  };
  const ScratchDir tmp;
  ScopedTmpdir scoped(tmp.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.str(std::string(c.name) + ".pdf");
    write_file(file, c.bytes);
    LoadRoute route = LoadRoute::Repaired;
    auto doc = load_pdf_with_repair(file, &route);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(route, LoadRoute::Direct);
    EXPECT_EQ((*doc)->getAllPages().size(), c.pages);
    EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  }
}

// The fallback through a fake engine, in a probe process with the fake beside it.
class RepairWithFakeEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    box.place("libfake_pdfium_one.so", "app");
    input_dir = box.dir().make_dir("in");
    tmp = box.dir().make_dir("tmp");
  }

  std::string input(const std::string& name, const std::string& bytes) const {
    write_file(input_dir / name, bytes);
    return (input_dir / name).string();
  }

  RunResult run(const std::vector<std::string>& steps,
                std::map<std::string, std::string> env = {}) const {
    env.emplace("TMPDIR", tmp.string());
    return box.run(steps, env);
  }

  ProbeSandbox box;
  std::filesystem::path input_dir;
  std::filesystem::path tmp;
};

TEST_F(RepairWithFakeEngine, FileQpdfRefusesIsRepairedAndTheCopyRemoved) {
  const std::string file = input("damaged.pdf", kHeaderOnly);
  const RunResult run = this->run({"load", file, "load-locked", file});
  ASSERT_EQ(run.status, 0);
  // The second load runs while the thread already holds the engine's lock.
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok pages=1 open=0", "ok pages=1 open=0"}));
  EXPECT_EQ(list_dir(tmp), std::vector<std::string>{});
  EXPECT_EQ(testing_support::list_dir(input_dir), std::vector<std::string>{"damaged.pdf"});
}

TEST_F(RepairWithFakeEngine, WellFormedFileLoadsWhileAnotherThreadHoldsTheEngine) {
  const std::string file = input("good.pdf", simple_pdf(2));
  const RunResult run = this->run({"load-other-holds", file});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok pages=2"}));
}

TEST_F(RepairWithFakeEngine, EachFailureHasItsEndingAndLeavesNoCopy) {
  const std::string damaged = input("damaged.pdf", kHeaderOnly);
  const std::string text = input("text.pdf", kNotPdf);
  struct Case {
    const char* name;
    std::string file;
    std::map<std::string, std::string> env;
    std::string ending;
  };
  const Case cases[] = {
      {"not a PDF",
       text,
       {},
       "); pdfium fallback also failed: Format error: not a PDF or corrupted"},
      {"missing file",
       (input_dir / "missing.pdf").string(),
       {},
       "); pdfium fallback also failed: Cannot open file " + (input_dir / "missing.pdf").string() +
           ": No such file or directory (os error 2)"},
      {"save refused",
       damaged,
       {{"QUIVA_FAKE_SAVE", "fail"}},
       "); pdfium normalize save failed: FPDF_SaveAsCopy failed: Unknown error"},
      {"copy still refused",
       damaged,
       {{"QUIVA_FAKE_SAVE", "garbage"}},
       "); even after pdfium normalize: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = this->run({"load", c.file}, c.env);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const std::string& line = run.lines[0];
    EXPECT_EQ(line.rfind("error Caricamento PDF fallito (", 0), 0u) << line;
    EXPECT_NE(line.find(c.ending), std::string::npos) << line;
    EXPECT_TRUE(ends_with(line, " open=0")) << "the engine document was not closed: " << line;
    EXPECT_EQ(list_dir(tmp), std::vector<std::string>{});
  }
}

TEST_F(RepairWithFakeEngine, ReloadErrorNamesQpdfsSecondFailure) {
  const std::string damaged = input("damaged.pdf", kHeaderOnly);
  const RunResult run = this->run({"load", damaged}, {{"QUIVA_FAKE_SAVE", "garbage"}});
  ASSERT_EQ(run.lines.size(), 1u);
  const std::string& line = run.lines[0];
  // The first cause names the input, the second the (removed) repair copy.
  const auto second = line.find("); even after pdfium normalize: ");
  ASSERT_NE(second, std::string::npos) << line;
  EXPECT_NE(line.substr(0, second).find(damaged), std::string::npos) << line;
  EXPECT_NE(line.find(tmp.string() + "/quiva_", second), std::string::npos) << line;
}

TEST_F(RepairWithFakeEngine, UnusableTemporaryFolderGivesTheSaveEnding) {
  const std::string damaged = input("damaged.pdf", kHeaderOnly);
  const std::string gone = box.dir().str("no-such-dir");
  const RunResult run = this->run({"load", damaged}, {{"TMPDIR", gone}});
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_NE(run.lines[0].find("); pdfium normalize save failed: " + gone + "/quiva_"),
            std::string::npos)
      << run.lines[0];
  EXPECT_NE(run.lines[0].find("No such file or directory (os error 2)"), std::string::npos)
      << run.lines[0];
}

TEST(LoadPdfWithRepairUnavailable, DamagedFileFailsWithTheUnavailableEndingAndWritesNothing) {
  ProbeSandbox box;  // no engine anywhere
  const auto in = box.dir().make_dir("in");
  const auto tmp = box.dir().make_dir("tmp");
  write_file(in / "damaged.pdf", kHeaderOnly);
  const RunResult run =
      box.run({"load", (in / "damaged.pdf").string()}, {{"TMPDIR", tmp.string()}});
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  const std::string& line = run.lines[0];
  EXPECT_EQ(line.rfind("error Caricamento PDF fallito (", 0), 0u) << line;
  EXPECT_TRUE(ends_with(line, ") and pdfium bindings unavailable for fallback open=-")) << line;
  EXPECT_EQ(list_dir(tmp), std::vector<std::string>{});
}

// With the engine of this build.
class RepairWithRealEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::real_engine()) {
      GTEST_SKIP() << "libpdfium.so is not built yet in " << testing_support::bin_dir();
    }
  }
  ScratchDir dir;
  ScratchDir tmp;
};

TEST_F(RepairWithRealEngine, EngineIsBoundFromTheExecutableFolder) {
  std::optional<PdfiumGuard> guard = lock_pdfium();
  ASSERT_TRUE(guard);
  std::optional<PdfiumGuard> again = lock_pdfium();
  EXPECT_TRUE(again) << "the lock is re-entrant";
}

// Wrong xref offsets and a trailer dictionary that does not parse: QPDF cannot recover the
// file, the engine rebuilds it.
std::string broken_xref_and_trailer() {
  return pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
       "<< /Length 21 >>\nstream\n0 0 1 rg 0 0 9 9 re f\nendstream",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
      {.version = "1.4", .xref_shift = 5, .trailer_extra = "/Broken[>>"});
}

TEST_F(RepairWithRealEngine, BrokenXrefAndTrailerAreRepairedAndTheCopyRemoved) {
  write_file(dir.path() / "broken.pdf", broken_xref_and_trailer());
  ASSERT_FALSE(qpdf_load_file(dir.str("broken.pdf"))) << "the fixture no longer breaks QPDF";
  ScopedTmpdir scoped(tmp.str());
  LoadRoute route = LoadRoute::Direct;
  auto doc = load_pdf_with_repair(dir.str("broken.pdf"), &route);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(route, LoadRoute::Repaired);
  std::vector<QPDFObjectHandle> pages = (*doc)->getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].getKey("/MediaBox").unparse(), "[ 0 0 300 300 ]");
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"broken.pdf"});
}

TEST_F(RepairWithRealEngine, CallerHoldingTheEngineLockCanRepair) {
  write_file(dir.path() / "broken.pdf", broken_xref_and_trailer());
  ScopedTmpdir scoped(tmp.str());
  std::optional<PdfiumGuard> guard = lock_pdfium();
  ASSERT_TRUE(guard);
  auto doc = load_pdf_with_repair(dir.str("broken.pdf"));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ((*doc)->getAllPages().size(), 2u);
}

TEST_F(RepairWithRealEngine, NotAPdfFailsWithTheFallbackEnding) {
  write_file(dir.path() / "text.pdf", kNotPdf);
  ScopedTmpdir scoped(tmp.str());
  auto doc = load_pdf_with_repair(dir.str("text.pdf"));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), "pdf");
  EXPECT_EQ(doc.error().message().rfind("Caricamento PDF fallito (", 0), 0u);
  EXPECT_TRUE(ends_with(doc.error().message(),
                        "); pdfium fallback also failed: Format error: not a PDF or corrupted"))
      << doc.error().message();
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quiva
