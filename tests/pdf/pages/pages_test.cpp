#include "pdf/pages/pages.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/path_policy.h"
#include "pdf/pages/pages_fixture.h"

namespace quiva {
namespace {

using pages_test::expect_qpdf_check;
using pages_test::file_mode;
using pages_test::flat_pdf;
using pages_test::load;
using pages_test::page_ids;
using pages_test::page_width;
using pages_test::read_file;
using pages_test::ScratchDir;
using pages_test::write_file;

// The /Rotate value written on page `index` of a file, as a page dictionary holds it.
QPDFObjectHandle own_rotate(const std::string& path, std::size_t index) {
  auto pdf = load(path);
  static std::vector<std::shared_ptr<QPDF>> keep;  // handles need their document alive
  keep.push_back(pdf);
  QPDFObjectHandle page = pdf->getAllPages().at(index);
  return page.getKey("/Rotate");
}

void expect_error(const Result<std::string>& r, const std::string& kind, const std::string& code,
                  const std::string& message) {
  ASSERT_FALSE(r.has_value()) << "unexpected success: " << r.value();
  EXPECT_EQ(r.error().kind(), kind);
  EXPECT_EQ(r.error().code(), code);
  EXPECT_EQ(r.error().message(), message);
}

// ---- rotation ----

TEST(RotatePage, NewValueFromEffectiveRotation) {
  struct Case {
    const char* name;
    std::string page_entry;
    std::string inherited;
    std::uint16_t degrees;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"no /Rotate", "", "", 90, 90},
      {"90 by 270 wraps to 0", "/Rotate 90", "", 270, 0},
      {"-90 by 270", "/Rotate -90", "", 270, 180},
      {"-90 by 90", "/Rotate -90", "", 90, 0},
      {"270 by 180", "/Rotate 270", "", 180, 90},
      {"degrees above 360", "", "", 450, 90},
      {"largest multiple of 90", "", "", 65520, 0},
      {"largest integer does not overflow", "/Rotate 9223372036854775807", "", 90, 97},
      {"integral real counts as its value", "/Rotate 90.0", "", 90, 180},
      {"non-integral real counts as 0", "/Rotate 45.5", "", 90, 90},
      {"a name counts as 0", "/Rotate /Ninety", "", 90, 90},
      {"inherited from the Pages node", "", "/Rotate 90", 90, 180},
      {"own value wins over inherited", "/Rotate 0", "/Rotate 90", 90, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "in.pdf", flat_pdf(2, {"", c.page_entry}, c.inherited));
    auto r = rotate_page(dir / "in.pdf", 1, c.degrees, dir / "out.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, dir / "out.pdf");
    QPDFObjectHandle rotate = own_rotate(dir / "out.pdf", 1);
    ASSERT_TRUE(rotate.isInteger());
    EXPECT_EQ(rotate.getIntValue(), c.expected);
    // The other page is left as it was.
    EXPECT_TRUE(own_rotate(dir / "out.pdf", 0).isNull());
    EXPECT_EQ(page_ids(dir / "out.pdf"), (std::vector<int>{1, 2}));
  }
}

TEST(RotatePage, InheritedRotationTurnsVisiblyInPlace) {
  ScratchDir dir;
  const std::string file = dir / "doc.pdf";
  write_file(file, flat_pdf(1, {}, "/Rotate 90"));
  ::chmod(file.c_str(), 0640);
  const std::int64_t expected[] = {180, 270, 0, 90};
  for (std::int64_t value : expected) {
    SCOPED_TRACE(value);
    auto r = rotate_page(file, 0, 90, file);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(own_rotate(file, 0).getIntValue(), value);
  }
  expect_qpdf_check(file);
  // Rewritten in place through a renamed temporary file: the mode stays and nothing is left.
  EXPECT_EQ(file_mode(file), 0640u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"doc.pdf"}));
  if (pages_test::have_tool("pdfinfo")) {
    // Poppler sees the turn too: "Page    1 rot:   90".
    const auto info = pages_test::run_shell("pdfinfo -f 1 -l 1 '" + file + "'").output;
    const std::size_t at = info.find("rot:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(at + 4)), 90) << info;
  }
}

TEST(RotateAllPages, TurnsEveryPage) {
  ScratchDir dir;
  write_file(dir / "in.pdf", flat_pdf(3, {"/Rotate 0", "/Rotate 90", "/Rotate 270"}));
  auto r = rotate_all_pages(dir / "in.pdf", 180, dir / "out.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, dir / "out.pdf");
  const std::int64_t expected[] = {180, 270, 90};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(own_rotate(dir / "out.pdf", i).getIntValue(), expected[i]);
  expect_qpdf_check(dir / "out.pdf");
}

TEST(RotateAllPages, DocumentWithoutPagesIsSavedUnchanged) {
  ScratchDir dir;
  write_file(dir / "in.pdf", flat_pdf(0));
  auto r = rotate_document_pages(dir / "in.pdf", 90, dir / "out.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(page_ids(dir / "out.pdf").empty());
}

// ---- deletion ----

TEST(DeletePage, RefusesOutOfRangeAndLastPage) {
  struct Case {
    const char* name;
    int pages;
    std::uint32_t index;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"only page", 1, 0, "last_page", "Impossibile eliminare l'unica pagina"},
      {"past the only page", 1, 3, "pdf", "Pagina 4 non valida (totale: 1)"},
      {"index equal to count", 3, 3, "pdf", "Pagina 4 non valida (totale: 3)"},
      {"largest index, number in 64 bits", 3, 4294967295u, "pdf",
       "Pagina 4294967296 non valida (totale: 3)"},
      {"no pages", 0, 0, "pdf", "Pagina 1 non valida (totale: 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string original = flat_pdf(c.pages);
    write_file(dir / "in.pdf", original);
    expect_error(delete_page(dir / "in.pdf", c.index, dir / "in.pdf"), "pdf", c.code, c.message);
    EXPECT_EQ(read_file(dir / "in.pdf"), original);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.pdf"}));
  }
}

TEST(RotateCommands, PageOutOfRange) {
  ScratchDir dir;
  write_file(dir / "in.pdf", flat_pdf(3));
  expect_error(rotate_page(dir / "in.pdf", 3, 90, dir / "out.pdf"), "pdf", "pdf",
               "Pagina 4 non valida (totale: 3)");
  expect_error(rotate_page(dir / "in.pdf", 4294967295u, 90, dir / "out.pdf"), "pdf", "pdf",
               "Pagina 4294967296 non valida (totale: 3)");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

TEST(RotateCommands, RefuseAnAngleThatIsNotAMultipleOf90) {
  ScratchDir dir;
  write_file(dir / "in.pdf", flat_pdf(2));
  const std::string original = read_file(dir / "in.pdf");
  for (std::uint16_t degrees : {45, 359, 91, 65535}) {
    SCOPED_TRACE(degrees);
    const std::string message =
        "Rotazione non valida: " + std::to_string(degrees) + " gradi non è un multiplo di 90";
    expect_error(rotate_page(dir / "in.pdf", 0, degrees, dir / "in.pdf"), "pdf", "pdf", message);
    expect_error(rotate_all_pages(dir / "in.pdf", degrees, dir / "in.pdf"), "pdf", "pdf", message);
  }
  EXPECT_EQ(read_file(dir / "in.pdf"), original);
  for (std::uint16_t degrees : {0, 90, 180, 270, 360, 65520}) {
    SCOPED_TRACE(degrees);
    EXPECT_TRUE(rotate_page(dir / "in.pdf", 0, degrees, dir / "out.pdf"));
  }
}

// A three-page tree with the second page in a nested Pages node, referred to by an outline
// item, a link annotation, a named destination, the open action and a structure element.
std::string referenced_tree_pdf() {
  return pages_test::pdf_from_objects(
      {
          /*1*/ "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /Dests 11 0 R "
                "/OpenAction [5 0 R /Fit] /QuivaProbe 12 0 R >>",
          /*2*/ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
          /*3*/ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 101 200] /Annots [10 0 R] >>",
          /*4*/ "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
          /*5*/ "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 102 200] >>",
          /*6*/ "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 103 200] >>",
          /*7*/ "<< /Title (B) /Parent 9 0 R /Dest [5 0 R /XYZ 0 200 0] /Next 8 0 R >>",
          /*8*/ "<< /Title (C) /Parent 9 0 R /Prev 7 0 R /Dest [6 0 R /Fit] >>",
          /*9*/ "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>",
          /*10*/ "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest [5 0 R /Fit] >>",
          /*11*/ "<< /bdest [5 0 R /Fit] >>",
          /*12*/ "<< /Type /StructElem /S /P /Pg 5 0 R /K 0 >>",
      });
}

TEST(DeletePage, UnlinksPageFixesCountsAndNullsOtherReferences) {
  ScratchDir dir;
  const std::string file = dir / "doc.pdf";
  write_file(file, referenced_tree_pdf());
  auto r = delete_page(file, 1, file);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, file);
  expect_qpdf_check(file);
  EXPECT_EQ(page_ids(file), (std::vector<int>{1, 3}));

  auto pdf = load(file);
  QPDFObjectHandle root = pdf->getRoot();
  QPDFObjectHandle pages = root.getKey("/Pages");
  EXPECT_EQ(pages.getKey("/Count").getIntValue(), 2);
  QPDFObjectHandle inner = pages.getKey("/Kids").getArrayItem(1);
  EXPECT_EQ(inner.getKey("/Count").getIntValue(), 1);
  ASSERT_EQ(inner.getKey("/Kids").getArrayNItems(), 1);
  EXPECT_EQ(inner.getKey("/Kids").getArrayItem(0).getKey("/MediaBox").getArrayItem(2).getIntValue(),
            page_width(3));

  // Destinations keep their shape, with null in place of the page.
  QPDFObjectHandle first = root.getKey("/Outlines").getKey("/First");
  QPDFObjectHandle dest = first.getKey("/Dest");
  ASSERT_EQ(dest.getArrayNItems(), 5);
  EXPECT_TRUE(dest.getArrayItem(0).isNull());
  EXPECT_EQ(dest.getArrayItem(1).getName(), "/XYZ");
  // The destination of a kept page is untouched.
  EXPECT_EQ(first.getKey("/Next")
                .getKey("/Dest")
                .getArrayItem(0)
                .getKey("/MediaBox")
                .getArrayItem(2)
                .getIntValue(),
            page_width(3));
  for (QPDFObjectHandle d :
       {root.getKey("/OpenAction"), root.getKey("/Dests").getKey("/bdest"),
        pages.getKey("/Kids").getArrayItem(0).getKey("/Annots").getArrayItem(0).getKey("/Dest")}) {
    ASSERT_EQ(d.getArrayNItems(), 2);
    EXPECT_TRUE(d.getArrayItem(0).isNull());
    EXPECT_EQ(d.getArrayItem(1).getName(), "/Fit");
  }
  EXPECT_FALSE(root.getKey("/QuivaProbe").hasKey("/Pg"));

  // No object of the saved file is the removed page any more.
  for (QPDFObjectHandle obj : pdf->getAllObjects()) {
    if (obj.isDictionary() && obj.hasKey("/MediaBox")) {
      EXPECT_NE(obj.getKey("/MediaBox").getArrayItem(2).getIntValue(), page_width(2));
    }
  }
}

// ---- failures shared by the object-library commands ----

TEST(PageTreeCommands, LoadSaveAndPathFailures) {
  ScratchDir dir;
  const std::string pdf = dir / "in.pdf";
  const std::string original = flat_pdf(2);
  write_file(pdf, original);
  write_file(dir / "junk.pdf", "this is no PDF");
  std::filesystem::create_directory(dir / "folder.pdf");

  using Command = std::function<Result<std::string>(const std::string&, const std::string&)>;
  struct Cmd {
    const char* name;
    Command run;
    std::string load_prefix;  // before the object library's text
    std::string save_prefix;  // before the system's text
  };
  const Cmd commands[] = {
      {"delete_page", [](auto& in, auto& out) { return delete_page(in, 0, out); },
       "Caricamento fallito: ", "Salvataggio fallito: "},
      {"rotate_page", [](auto& in, auto& out) { return rotate_page(in, 0, 90, out); }, "",
       "Salvataggio fallito: "},
      {"rotate_all_pages", [](auto& in, auto& out) { return rotate_all_pages(in, 90, out); }, "",
       ""},
  };
  for (const Cmd& c : commands) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("not a PDF");
      auto r = c.run(dir / "junk.pdf", dir / "out.pdf");
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().code(), "pdf");
      const std::string& m = r.error().message();
      EXPECT_EQ(m.rfind(c.load_prefix, 0), 0u) << m;
      EXPECT_GT(m.size(), c.load_prefix.size() + 5) << m;
      if (c.load_prefix.empty()) {
        EXPECT_NE(m.rfind("Caricamento fallito", 0), 0u) << m;
      }
    }
    {
      SCOPED_TRACE("output is a folder");
      auto r = c.run(pdf, dir / "folder.pdf");
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().code(), "pdf");
      const std::string& m = r.error().message();
      EXPECT_EQ(m.rfind(c.save_prefix, 0), 0u) << m;
      if (c.save_prefix.empty()) {
        EXPECT_NE(m.rfind("Salvataggio fallito", 0), 0u) << m;
      }
      EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.pdf"));
      EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.pdf"));
    }
    {
      SCOPED_TRACE("refused paths");
      auto r = c.run(dir / "x/../in.pdf", dir / "out.pdf");
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), kPathDotDotMessage);
      r = c.run(pdf, "/etc/quiva_pages_test.pdf");
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message().rfind(kWriteDeniedPrefix, 0), 0u) << r.error().message();
    }
    EXPECT_EQ(read_file(pdf), original);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder.pdf", "in.pdf", "junk.pdf"}));
}

TEST(RotatedValue, ArithmeticOnTheFullRange) {
  EXPECT_EQ(rotated_value(-90, 90), 0);
  EXPECT_EQ(rotated_value(270, 180), 90);
  EXPECT_EQ(rotated_value(0, 45), 45);
  EXPECT_EQ(rotated_value(-450, 0), 270);
  EXPECT_EQ(rotated_value(INT64_MIN, 90), 82);
  EXPECT_EQ(rotated_value(INT64_MAX, 65535), (INT64_MAX % 360 + 65535) % 360);
}

// ---- page assembly through the engine ----

using pages_test::EngineTest;
using pages_test::page_text;

class PageAssembly : public EngineTest {
 protected:
  // "a.pdf": pages 1-3; "b.pdf": pages 11-12 (see page_width).
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    write_file(dir / "a.pdf", flat_pdf(3));
    write_file(dir / "b.pdf", flat_pdf(2, {}, "", 11));
    write_file(dir / "junk.pdf", "this is no PDF");
  }
  std::vector<std::string> files() { return dir.names(); }
};

TEST_F(PageAssembly, ExtractCopiesListedPagesInListOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pages;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"repeats and order", {2, 0, 2}, {3, 1, 3}},
      {"single", {1}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = extract_pages(dir / "a.pdf", c.pages, dir / "out.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, dir / "out.pdf");
    EXPECT_EQ(page_ids(dir / "out.pdf"), c.expected);
    expect_qpdf_check(dir / "out.pdf");
  }
  if (auto text = page_text(dir / "out.pdf", 1)) {
    EXPECT_EQ(*text, "Page 2");
  }
}

TEST_F(PageAssembly, ExtractInPlaceAndFailures) {
  auto r = extract_pages(dir / "a.pdf", {2, 1}, dir / "a.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(page_ids(dir / "a.pdf"), (std::vector<int>{3, 2}));

  // An index the document lacks fails before any output exists.
  r = extract_pages(dir / "b.pdf", {0, 2}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_FALSE(r.error().message().empty());
  r = extract_pages(dir / "b.pdf", {4294967295u}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  r = extract_pages(dir / "junk.pdf", {0}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(r.error().code(), "pdf");
  // An empty list is refused: over the input it would leave a document without pages.
  const std::string original = read_file(dir / "a.pdf");
  expect_error(extract_pages(dir / "a.pdf", {}, dir / "a.pdf"), "pdf", "pdf",
               "Nessuna pagina indicata");
  EXPECT_EQ(read_file(dir / "a.pdf"), original);
  expect_error(extract_pages(dir / "a.pdf", {}, dir / "out.pdf"), "pdf", "pdf",
               "Nessuna pagina indicata");
  r = extract_pages(dir / "a.pdf", {0}, "/etc/quiva_pages_test.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind(kWriteDeniedPrefix, 0), 0u);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "junk.pdf"}));
}

// Each failure of the page commands says what failed: the page that is not there with the
// page count, the output that cannot be written with its path and the system's reason.
TEST_F(PageAssembly, FailuresSayWhatFailed) {
  std::filesystem::create_directory(dir / "folder.pdf");
  const std::string folder = dir / "folder.pdf";
  const std::string not_written = "Cannot write " + folder + ": Is a directory (os error 21)";
  struct Case {
    const char* name;
    std::function<Result<std::string>()> run;
    std::string message;
  };
  const Case cases[] = {
      {"extract: index equal to the count",
       [&] {
         return extract_pages(dir / "b.pdf", {0, 2}, dir / "out.pdf");
       },
       "Invalid page index 2 (document has 2 pages)"},
      {"extract: largest index",
       [&] { return extract_pages(dir / "b.pdf", {4294967295u}, dir / "out.pdf"); },
       "Invalid page index 4294967295 (document has 2 pages)"},
      {"extract: output is a folder", [&] { return extract_pages(dir / "b.pdf", {0}, folder); },
       not_written},
      {"insert: output is a folder", [&] { return insert_blank_page(dir / "b.pdf", 0, folder); },
       not_written},
      {"merge: output is a folder", [&] { return merge_pdfs({dir / "b.pdf"}, folder); },
       "PDF write error: " + not_written},
      {"reorder: output is a folder", [&] { return reorder_pages(dir / "b.pdf", {1}, folder); },
       "PDF write error: " + not_written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(c.run(), "pdf", "pdf", c.message);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "folder.pdf", "junk.pdf"}));
}

TEST_F(PageAssembly, MergeConcatenatesInputsInOrder) {
  auto r = merge_pdfs({dir / "a.pdf", dir / "b.pdf", dir / "a.pdf"}, dir / "out.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, dir / "out.pdf");
  EXPECT_EQ(page_ids(dir / "out.pdf"), (std::vector<int>{1, 2, 3, 11, 12, 1, 2, 3}));
  expect_qpdf_check(dir / "out.pdf");
  if (auto text = page_text(dir / "out.pdf", 4)) {
    EXPECT_EQ(*text, "Page 11");
  }

  // The output may be the first input: the assistant's working copy.
  r = merge_pdfs({dir / "b.pdf", dir / "a.pdf"}, dir / "b.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(page_ids(dir / "b.pdf"), (std::vector<int>{11, 12, 1, 2, 3}));
  expect_qpdf_check(dir / "b.pdf");
}

TEST_F(PageAssembly, MergeKeepsTheListOrderWhenFilesRepeatApart) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"alternating", {"a.pdf", "b.pdf", "a.pdf", "b.pdf"}, {1, 2, 3, 11, 12, 1, 2, 3, 11, 12}},
      {"nested", {"b.pdf", "a.pdf", "a.pdf", "b.pdf"}, {11, 12, 1, 2, 3, 1, 2, 3, 11, 12}},
      {"one file twice in a row", {"a.pdf", "a.pdf", "b.pdf"}, {1, 2, 3, 1, 2, 3, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (const std::string& name : c.inputs) paths.push_back(dir / name);
    auto r = merge_pdfs(paths, dir / "out.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(page_ids(dir / "out.pdf"), c.expected);
    expect_qpdf_check(dir / "out.pdf");
  }
}

// What pages share (here one large image on every page) is copied once per source file,
// however the pages are picked, repeated or listed again: the output is about the input's size,
// not a multiple of it.
TEST_F(PageAssembly, SharedResourcesAreCopiedOncePerSourceFile) {
  write_file(dir / "img.pdf", pages_test::shared_image_pdf(6, 256 * 1024));
  write_file(dir / "img2.pdf", pages_test::shared_image_pdf(2, 256 * 1024, 21));
  const double size = static_cast<double>(std::filesystem::file_size(dir / "img.pdf"));
  const double size2 = static_cast<double>(std::filesystem::file_size(dir / "img2.pdf"));
  const std::string img = dir / "img.pdf";
  const std::string img2 = dir / "img2.pdf";
  struct Case {
    const char* name;
    std::function<Result<std::string>(const std::string&)> run;
    std::vector<int> expected;
    double budget;  // bytes the output may take
  };
  const Case cases[] = {
      {"extract every page",
       [&](const std::string& out) {
         return extract_pages(img, {0, 1, 2, 3, 4, 5}, out);
       },
       {1, 2, 3, 4, 5, 6},
       1.1 * size},
      {"extract with repeats",
       [&](const std::string& out) {
         return extract_pages(img, {0, 1, 0, 2, 0}, out);
       },
       {1, 2, 1, 3, 1},
       1.1 * size},
      {"reorder backwards",
       [&](const std::string& out) {
         return reorder_pages(img, {5, 4, 3, 2, 1, 0}, out);
       },
       {6, 5, 4, 3, 2, 1},
       1.1 * size},
      {"merge one file five times",
       [&](const std::string& out) {
         return merge_pdfs({img, img, img, img, img}, out);
       },
       {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6},
       1.1 * size},
      {"merge two files taking turns",
       [&](const std::string& out) {
         return merge_pdfs({img2, img, img2, img, img2}, out);
       },
       {21, 22, 1, 2, 3, 4, 5, 6, 21, 22, 1, 2, 3, 4, 5, 6, 21, 22},
       1.1 * (size + size2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.run(dir / "out.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(page_ids(dir / "out.pdf"), c.expected);
    EXPECT_LT(static_cast<double>(std::filesystem::file_size(dir / "out.pdf")), c.budget);
    expect_qpdf_check(dir / "out.pdf");
  }
}

// Files the engine cannot read as they are (a page object away from where the cross-reference
// table puts it; an object stream that is none) go through a repair and are copied whole; a
// page tree that loops is repaired to no avail and the reply names the page and the fault.
TEST_F(PageAssembly, DamagedSourcesAreRepairedOrTheFaultIsNamed) {
  write_file(dir / "loop.pdf", pages_test::page_tree_loop_pdf());
  const std::string loop = dir / "loop.pdf";
  struct Command {
    const char* name;
    std::function<Result<std::string>(const std::string&, const std::string&)> run;
  };
  const Command commands[] = {
      {"extract_pages",
       [](const std::string& in, const std::string& out) { return extract_pages(in, {0}, out); }},
      {"merge_pdfs",
       [](const std::string& in, const std::string& out) { return merge_pdfs({in}, out); }},
      {"reorder_pages",
       [](const std::string& in, const std::string& out) { return reorder_pages(in, {0}, out); }},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    for (const char* damaged : {"bad34.pdf", "bad35.pdf"}) {
      SCOPED_TRACE(damaged);
      auto r = c.run(pages_test::corpus_file(damaged), dir / "out.pdf");
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(load(dir / "out.pdf")->getAllPages().size(), 1u);
      if (auto text = page_text(dir / "out.pdf", 1)) EXPECT_EQ(*text, "Potato");
      std::filesystem::remove(dir / "out.pdf");
    }
    // The merge copies every page, so it meets the missing third one.
    auto r = c.name == std::string("merge_pdfs")
                 ? c.run(loop, dir / "out.pdf")
                 : (c.name == std::string("extract_pages")
                        ? extract_pages(loop, {0, 2}, dir / "out.pdf")
                        : reorder_pages(loop, {2, 1, 0}, dir / "out.pdf"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_NE(r.error().message().find("La pagina 3 del file è illeggibile: "), std::string::npos)
        << r.error().message();
    EXPECT_NE(r.error().message().find("Loop detected in /Pages structure"), std::string::npos)
        << r.error().message();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
  }
  // The pages the tree does reach still copy.
  auto r = extract_pages(loop, {1, 0}, dir / "out.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(page_ids(dir / "out.pdf"), (std::vector<int>{2, 1}));
}

// A restricted file (owner password only, no changes, copying or assembly allowed) keeps its
// encryption and permissions through every writer, the engine's as the object library's.
TEST_F(PageAssembly, RestrictedFilesStayRestrictedThroughEveryWriter) {
  const std::string in = dir / "locked.pdf";
  pages_test::write_restricted(in, flat_pdf(3));
  const auto permissions = [](const std::string& path) {
    auto pdf = load(path);
    return std::vector<bool>{pdf->isEncrypted(), pdf->allowModifyOther(), pdf->allowExtractAll(),
                             pdf->allowModifyAssembly(), pdf->allowPrintHighRes()};
  };
  const std::vector<bool> restricted = {true, false, false, false, true};
  ASSERT_EQ(permissions(in), restricted);
  struct Case {
    const char* name;
    std::function<Result<std::string>(const std::string&)> run;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"extract_pages",
       [&](const std::string& out) {
         return extract_pages(in, {2, 0}, out);
       },
       {3, 1}},
      {"reorder_pages",
       [&](const std::string& out) {
         return reorder_pages(in, {1, 0, 2}, out);
       },
       {2, 1, 3}},
      {"merge_pdfs, first input restricted",
       [&](const std::string& out) {
         return merge_pdfs({in, dir / "b.pdf"}, out);
       },
       {1, 2, 3, 11, 12}},
      {"insert_blank_page",
       [&](const std::string& out) { return insert_blank_page(in, 2, out); },
       {1, 2, 3, -595}},
      {"rotate_page",
       [&](const std::string& out) { return rotate_page(in, 0, 90, out); },
       {1, 2, 3}},
      {"delete_page", [&](const std::string& out) { return delete_page(in, 1, out); }, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.run(dir / "out.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(permissions(dir / "out.pdf"), restricted);
    EXPECT_EQ(page_ids(dir / "out.pdf"), c.expected);
    expect_qpdf_check(dir / "out.pdf");
  }
  // A merge whose first input is open keeps it open.
  auto r = merge_pdfs({dir / "b.pdf", in}, dir / "out.pdf");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_FALSE(load(dir / "out.pdf")->isEncrypted());
  EXPECT_EQ(page_ids(dir / "out.pdf"), (std::vector<int>{11, 12, 1, 2, 3}));
}

TEST_F(PageAssembly, MergeChecksAndFailures) {
  // An empty list is refused and writes nothing; the output is checked first.
  auto r = merge_pdfs({}, dir / "out.pdf");
  expect_error(r, "pdf", "pdf", "Nessun file da unire");
  r = merge_pdfs({}, "/etc/quiva_pages_test.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind(kWriteDeniedPrefix, 0), 0u) << r.error().message();

  // The first refused input is the reply, even after a good one.
  r = merge_pdfs({dir / "a.pdf", dir / "x/../b.pdf", ""}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), kPathDotDotMessage);

  r = merge_pdfs({dir / "a.pdf", dir / "junk.pdf"}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(r.error().message().rfind("PDF load error: ", 0), 0u) << r.error().message();

  std::filesystem::create_directory(dir / "folder.pdf");
  r = merge_pdfs({dir / "a.pdf"}, dir / "folder.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind("PDF write error: ", 0), 0u) << r.error().message();
  EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "folder.pdf", "junk.pdf"}));
}

TEST_F(PageAssembly, ReorderWritesTheNewOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> order;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"swap", {1, 0}, {2, 1}},
      {"repeat", {0, 0}, {1, 1}},
      {"drop", {1}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "two.pdf", flat_pdf(2));
    // In place, as the assistant calls it.
    auto r = reorder_pages(dir / "two.pdf", c.order, dir / "two.pdf");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, dir / "two.pdf");
    EXPECT_EQ(page_ids(dir / "two.pdf"), c.expected);
    expect_qpdf_check(dir / "two.pdf");
  }
  if (auto text = page_text(dir / "two.pdf", 1)) {
    EXPECT_EQ(*text, "Page 2");
  }
}

TEST_F(PageAssembly, ReorderFailures) {
  const std::string original = read_file(dir / "b.pdf");
  expect_error(reorder_pages(dir / "b.pdf", {0, 5}, dir / "out.pdf"), "pdf", "pdf",
               "Invalid page index 5 (document has 2 pages)");
  // An empty order would leave a document without pages, here over the input.
  expect_error(reorder_pages(dir / "b.pdf", {}, dir / "b.pdf"), "pdf", "pdf",
               "Nessuna pagina indicata");
  auto r = reorder_pages(dir / "junk.pdf", {0}, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(r.error().message().rfind("PDF load error: ", 0), 0u) << r.error().message();
  std::filesystem::create_directory(dir / "folder.pdf");
  r = reorder_pages(dir / "b.pdf", {1}, dir / "folder.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind("PDF write error: ", 0), 0u) << r.error().message();
  EXPECT_EQ(read_file(dir / "b.pdf"), original);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "folder.pdf", "junk.pdf"}));
}

TEST(BlankPage, A4InThirtyTwoBitSteps) {
  EXPECT_EQ(blank_page_width_points(), 595.2755737304688);
  EXPECT_EQ(blank_page_height_points(), 841.8898315429688);
}

TEST_F(PageAssembly, InsertBlankPageInPlace) {
  struct Case {
    const char* name;
    std::uint32_t after;
    std::size_t blank_at;
  };
  const Case cases[] = {
      {"after the first", 0, 1},
      {"after the last", 2, 3},
      {"far past the end", 100, 3},
      {"largest index appends, never wraps to the front", 4294967295u, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / "doc.pdf";
    write_file(file, flat_pdf(3));
    ::chmod(file.c_str(), 0604);
    // In place: the engine still reads the input while the output is written.
    auto r = insert_blank_page(file, c.after, file);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, file);
    expect_qpdf_check(file);
    std::vector<int> ids = page_ids(file);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[c.blank_at], -595);
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(c.blank_at));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    auto pdf = load(file);
    QPDFObjectHandle page = pdf->getAllPages().at(c.blank_at);
    QPDFObjectHandle box = page.getKey("/MediaBox");
    EXPECT_NEAR(box.getArrayItem(2).getNumericValue(), 595.2755737304688, 1e-3);
    EXPECT_NEAR(box.getArrayItem(3).getNumericValue(), 841.8898315429688, 1e-3);
    EXPECT_EQ(file_mode(file), 0604u);
    EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "doc.pdf", "junk.pdf"}));
  }
}

TEST_F(PageAssembly, InsertBlankPageFailures) {
  auto r = insert_blank_page(dir / "junk.pdf", 0, dir / "out.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_FALSE(r.error().message().empty());
  const std::string original = read_file(dir / "a.pdf");
  std::filesystem::create_directory(dir / "folder.pdf");
  r = insert_blank_page(dir / "a.pdf", 0, dir / "folder.pdf");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_EQ(read_file(dir / "a.pdf"), original);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.pdf", "b.pdf", "folder.pdf", "junk.pdf"}));
}

}  // namespace
}  // namespace quiva
