// pdf_to_txt and pdf_to_csv: the exact bytes written, the CSV cell rules (read back with
// Python's csv module), a page the engine cannot load, and the refusals.
#include "pdf/convert/text_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/engine/pdfium.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::build_pdf;
using testing_support::have_tool;
using testing_support::PdfDoc;
using testing_support::PdfPage;
using testing_support::quote;
using testing_support::read_file;
using testing_support::ScratchDir;

constexpr char kBom[] = "\xEF\xBB\xBF";

// A page showing each line of `lines` in Helvetica (WinAnsi), one below the other.
PdfPage text_page(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 12 Tf 14 TL 40 750 Td";
  for (const std::string& line : lines) content += " " + testing_support::pdf_literal(line) + " '";
  return {.content = content + " ET"};
}

PdfDoc winansi_doc() {
  PdfDoc doc;
  doc.fonts = {{"F1",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                "/Encoding /WinAnsiEncoding >>"}};
  return doc;
}

// Three pages whose third one is a page-tree node that contains itself: the engine counts
// three pages and cannot load the last, also after a repair.
std::string second_page_broken_pdf() {
  using testing_support::pdf_from_objects;
  using testing_support::stream_object;
  const auto page = [](int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 "
           "R >> >> /Contents " +
           std::to_string(contents) + " 0 R >>";
  };
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 7 0 R 6 0 R] /Count 3 >>",
      testing_support::kHelvetica,
      page(5),
      stream_object("BT /F1 12 Tf 20 200 Td (First) Tj ET"),
      "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>",
      page(8),
      stream_object("BT /F1 12 Tf 20 200 Td (Second) Tj ET"),
  });
}

class TextExport : public testing::Test {
 protected:
  static void SetUpTestSuite() { register_pdfium_dir({QUIVA_BIN_DIR}); }
  void SetUp() override {
    if (!fs::exists(std::string(QUIVA_BIN_DIR) + "/libpdfium.so")) {
      GTEST_SKIP() << "libpdfium.so is not built yet in " << QUIVA_BIN_DIR;
    }
  }
  ScratchDir dir;
};

TEST_F(TextExport, TxtJoinsPagesWithNumberedSeparators) {
  PdfDoc doc = winansi_doc();
  doc.pages = {text_page({"Alpha", "second line"}), text_page({}), text_page({"Gamma"})};
  const std::string in = dir.write("in.pdf", build_pdf(doc));
  ASSERT_TRUE(pdf_to_txt(in, dir / "out.txt").has_value());
  EXPECT_EQ(read_file(dir / "out.txt"), std::string(kBom) +
                                            "Alpha\r\nsecond line"
                                            "\n\n--- Pagina 2 ---\n\n"
                                            "\n\n--- Pagina 3 ---\n\n"
                                            "Gamma");
}

// A page that cannot be loaded leaves nothing, not even its separator.
TEST_F(TextExport, UnreadablePageIsSkipped) {
  const std::string in = dir.write("in.pdf", second_page_broken_pdf());
  ASSERT_TRUE(pdf_to_txt(in, dir / "out.txt").has_value());
  EXPECT_EQ(read_file(dir / "out.txt"), std::string(kBom) + "First\n\n--- Pagina 2 ---\n\nSecond");
  ASSERT_TRUE(pdf_to_csv(in, dir / "out.csv").has_value());
  EXPECT_EQ(read_file(dir / "out.csv"), std::string(kBom) + "First\n\nSecond\n\n");
}

TEST(CsvCells, SplitAtTabsAndDoubleSpaces) {
  struct Case {
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {
      {"Nome    Et\xC3\xA0\tCitt\xC3\xA0", {"Nome", "Et\xC3\xA0", "Citt\xC3\xA0"}},
      {"a\t\tb", {"a", "", "b"}},
      {"one cell only", {"one cell only"}},
      {"x  ", {"x"}},
      // At most ten pieces: the tenth keeps the rest, double spaces and all.
      {"1  2  3  4  5  6  7  8  9  10  11",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10  11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(csv::split_tab_cells(c.line), c.cells);
  }
}

TEST(CsvCells, FormulaGuardAndQuoting) {
  struct Case {
    const char* cell;
    const char* written;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"-abc", "'-abc"},
      {"@user", "'@user"},
      {"+1x", "'+1x"},
      {"-12,5", "\"-12,5\""},
      {"+3.0", "+3.0"},
      {"-", "-"},
      {"+", "+"},
      {"", ""},
      {"He said, \"hi\"", "\"He said, \"\"hi\"\"\""},
      {"=a,b", "\"'=a,b\""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(csv::escape_csv_cell(c.cell), c.written);
  }
}

// The rows Python's csv module reads from a file, as JSON text (ASCII only).
std::string python_csv_rows(const std::string& path) {
  const auto r = testing_support::run_shell(
      "python3 -c 'import csv,json,sys; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\"))), "
      "ensure_ascii=True))' " +
      quote(path));
  EXPECT_TRUE(r.ok()) << r.output;
  return r.output;
}

// The rows of page text with columns (tabs, runs of spaces), read back by Python's csv module.
TEST_F(TextExport, CsvRowsReadBackWithPythonsCsvModule) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string bytes = kBom;
  csv::append_page_rows(bytes,
                        "Nome    Et\xC3\xA0\tCitt\xC3\xA0\r\n=SUM(A1)  -abc  -12,5\r\n"
                        "  \r\nHe said, \"hi\"  @x\ta\nb");
  csv::append_page_rows(bytes, "");
  testing_support::write_file(dir / "rows.csv", bytes);
  EXPECT_EQ(python_csv_rows(dir / "rows.csv"),
            "[[\"Nome\", \"Et\\u00e0\", \"Citt\\u00e0\"], "
            "[\"'=SUM(A1)\", \"'-abc\", \"-12,5\"], "
            "[\"He said, \\\"hi\\\"\", \"'@x\", \"a\"], [\"b\"], [], []]\n");
}

// A real export: the engine gives each text line with single spaces; the guard and the quoting
// apply to what it gives, and every page ends with an empty line (also a page without text).
TEST_F(TextExport, CsvOfADocument) {
  if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  PdfDoc doc = winansi_doc();
  doc.pages = {text_page({"Citt\xE0", "=SUM(A1)", "He said, \"hi\""}), text_page({}),
               text_page({"-12,5"})};
  const std::string in = dir.write("in.pdf", build_pdf(doc));
  ASSERT_TRUE(pdf_to_csv(in, dir / "out.csv").has_value());
  EXPECT_EQ(read_file(dir / "out.csv"), std::string(kBom) +
                                            "Citt\xC3\xA0\n'=SUM(A1)\n\"He said, \"\"hi\"\"\"\n\n"
                                            "\n"
                                            "\"-12,5\"\n\n");
  EXPECT_EQ(python_csv_rows(dir / "out.csv"),
            "[[\"Citt\\u00e0\"], [\"'=SUM(A1)\"], [\"He said, \\\"hi\\\"\"], [], [], "
            "[\"-12,5\"], []]\n");
}

// A long document is read by several engine instances side by side (quiva-invoke with three):
// the output is byte for byte the one of a single instance, every page in its place.
TEST_F(TextExport, SeveralEngineInstancesKeepThePageOrder) {
  const std::string invoke = std::string(QUIVA_BIN_DIR) + "/quiva-invoke";
  if (!fs::exists(invoke)) GTEST_SKIP() << "quiva-invoke is not built yet";
  PdfDoc doc = winansi_doc();
  std::string txt = kBom;
  std::string csv = kBom;
  for (int i = 1; i <= 150; ++i) {
    const std::string n = std::to_string(i);
    doc.pages.push_back(i % 37 == 0 ? text_page({}) : text_page({"Page " + n, "Item " + n}));
    if (i > 1) txt += "\n\n--- Pagina " + n + " ---\n\n";
    if (i % 37 != 0) {
      txt += "Page " + n + "\r\nItem " + n;
      csv += "Page " + n + "\nItem " + n + "\n";
    }
    csv += "\n";
  }
  const std::string in = dir.write("long.pdf", build_pdf(doc));
  for (const char* format : {"txt", "csv"}) {
    SCOPED_TRACE(format);
    const std::string out = dir / (std::string("out.") + format);
    const std::string args = "{\"path\":\"" + in + "\",\"outputPath\":\"" + out + "\"}";
    const auto run = testing_support::run_program(invoke, {std::string("pdf_to_") + format, args},
                                                  {.env = {{"QUIVA_ENGINE_INSTANCES", "3"}}});
    ASSERT_TRUE(run.ok()) << run.output << run.errors;
    EXPECT_EQ(read_file(out), std::string(format) == "txt" ? txt : csv);
    // The same through one instance, in this process.
    const std::string single = dir / (std::string("single.") + format);
    ASSERT_TRUE((std::string(format) == "txt" ? pdf_to_txt(in, single) : pdf_to_csv(in, single))
                    .has_value());
    EXPECT_EQ(read_file(single), read_file(out));
  }
}

TEST_F(TextExport, RefusalsAndFailuresLeaveTheOldFile) {
  PdfDoc doc = winansi_doc();
  doc.pages = {text_page({"Alpha"})};
  const std::string in = dir.write("in.pdf", build_pdf(doc));
  const std::string old = dir.write("old.txt", "keep me");

  // Not a PDF: the engine's own text, and the old output untouched.
  const std::string junk = dir.write("junk.pdf", "not a pdf at all");
  auto r = pdf_to_txt(junk, old);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(read_file(old), "keep me");

  // A folder in the output's place cannot be written.
  dir.make_dir("folder.csv");
  r = pdf_to_csv(in, dir / "folder.csv");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(r.error().message().rfind("Errore scrittura CSV: ", 0), 0u) << r.error().message();

  // The write policy refuses a hidden name in the home folder before anything is read.
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::is_directory(home)) {
    const std::string hidden = std::string(home) + "/.quiva-export-test.txt";
    r = pdf_to_txt(in, hidden);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code(), "pdf");
    EXPECT_FALSE(fs::exists(hidden));
  }

  // A missing input.
  r = pdf_to_txt(dir / "missing.pdf", dir / "x.txt");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
}

}  // namespace
}  // namespace quiva
