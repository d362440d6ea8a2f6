// The tests' PDF builder (support/pdf_builder.h): its cross-reference table points at every
// object, and the engine reads back what a document description asked for.
#include "support/pdf_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_api.h"

namespace {

using namespace quiva::testing_support;

// The offsets of the cross-reference table's in-use entries, in order.
std::vector<long> xref_offsets(const std::string& pdf) {
  const std::size_t table = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
  EXPECT_EQ(pdf.compare(table, 5, "xref\n"), 0);
  std::vector<long> out;
  std::size_t at = pdf.find('\n', pdf.find('\n', table) + 1) + 1;  // past "xref" and "0 N"
  while (pdf.compare(at, 7, "trailer") != 0) {
    if (pdf[at + 17] == 'n') out.push_back(std::stol(pdf.substr(at, 10)));
    at += 20;
  }
  return out;
}

TEST(PdfBuilder, EveryTableEntryPointsAtItsObject) {
  PdfDoc doc;
  doc.pages = {{.content = "BT /F1 9 Tf (a) Tj ET"}, {.has_contents = false}, {}};
  doc.outline = {{"One", 0, {{"One.a", 1}}}, {"Two", 2}};
  doc.info = {{"Title", "T (x)"}};
  doc.extra_objects = {"<< /Extra true >>"};
  for (const std::string& pdf :
       {build_pdf(doc), flat_pdf(3), simple_pdf(2), square_pdf("1.4"), pages_pdf({"", ""})}) {
    const std::vector<long> offsets = xref_offsets(pdf);
    ASSERT_FALSE(offsets.empty());
    for (std::size_t i = 0; i < offsets.size(); ++i)
      EXPECT_EQ(pdf.compare(offsets[i], std::to_string(i + 1).size() + 6,
                            std::to_string(i + 1) + " 0 obj"),
                0)
          << "object " << i + 1;
  }
  const std::string last = build_pdf(doc);
  const std::size_t extra = last.find("<< /Extra true >>");
  EXPECT_EQ(last.rfind(std::to_string(doc.first_extra_object()) + " 0 obj\n", extra),
            extra - std::to_string(doc.first_extra_object()).size() - 7);
}

TEST(PdfBuilder, ShiftedTablesAndBrokenTrailersAreBrokenOnPurpose) {
  const std::string good = simple_pdf(1);
  const std::string shifted = simple_pdf(1, {.version = "1.4", .xref_shift = 7});
  const std::vector<long> a = xref_offsets(good), b = xref_offsets(shifted);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i] + 7);
  EXPECT_NE(pdf_from_objects({"<< >>"}, {.trailer_extra = "/Broken[>>"}).find("/Broken[>>>>"),
            std::string::npos);
}

const engine_test::Api& A() {
  std::string error;
  const engine_test::Api* api = engine_test::api(&error);
  if (!api) {
    ADD_FAILURE() << "cannot bind " << engine_test::library_path() << ": " << error;
    std::abort();
  }
  return *api;
}

std::string title_of(FPDF_BOOKMARK b) {
  std::vector<unsigned short> buf(256);
  const unsigned long n = A().FPDFBookmark_GetTitle(b, buf.data(), buf.size() * 2);
  std::string out;
  for (unsigned long i = 0; i + 1 < n / 2; ++i) out += static_cast<char>(buf[i]);
  return out;
}

// "title>page" of each item, depth first, with children in brackets.
std::string outline_of(FPDF_DOCUMENT doc, FPDF_BOOKMARK parent) {
  std::string out;
  for (FPDF_BOOKMARK b = A().FPDFBookmark_GetFirstChild(doc, parent); b != nullptr;
       b = A().FPDFBookmark_GetNextSibling(doc, b)) {
    FPDF_DEST dest = A().FPDFBookmark_GetDest(doc, b);
    out += title_of(b) + ">" +
           (dest ? std::to_string(A().FPDFDest_GetDestPageIndex(doc, dest)) : "none");
    const std::string children = outline_of(doc, b);
    if (!children.empty()) out += "[" + children + "]";
    out += " ";
  }
  return out;
}

TEST(PdfBuilder, TheEngineReadsPagesOutlineAndInformation) {
  PdfDoc doc;
  doc.pages = {{.width = 300, .height = 200.5, .content = "0 0 1 rg 0 0 9 9 re f"},
               {.width = 100, .height = 400, .rotate = 90},
               {.media_box = "[50 50 250 150]", .has_contents = false, .resources = false}};
  doc.outline = {{"First", 0, {{"Inner (1)", 1, {{"Deep", 2}}}, {"Inner 2", std::nullopt}}},
                 {"Second", 2}};
  doc.info = {{"Title", "Built"}, {"Author", "Tests"}};
  const std::string pdf = build_pdf(doc);
  FPDF_DOCUMENT d = A().FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
  ASSERT_NE(d, nullptr) << A().FPDF_GetLastError();
  ASSERT_EQ(A().FPDF_GetPageCount(d), 3);
  const struct {
    float width, height;  // as shown: turned by the page's rotation
    int rotation;
  } want[] = {{300, 200.5f, 0}, {400, 100, 1}, {200, 100, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    FS_SIZEF size{};
    ASSERT_TRUE(A().FPDF_GetPageSizeByIndexF(d, i, &size));
    EXPECT_FLOAT_EQ(size.width, want[i].width);
    EXPECT_FLOAT_EQ(size.height, want[i].height);
    FPDF_PAGE page = A().FPDF_LoadPage(d, i);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(A().FPDFPage_GetRotation(page), want[i].rotation);
    A().FPDF_ClosePage(page);
  }
  EXPECT_EQ(outline_of(d, nullptr), "First>0[Inner (1)>1[Deep>2 ] Inner 2>none ] Second>2 ");
  std::vector<unsigned short> buf(64);
  const unsigned long n = A().FPDF_GetMetaText(d, "Author", buf.data(), buf.size() * 2);
  EXPECT_EQ(std::u16string(buf.begin(), buf.begin() + (n / 2 - 1)), u"Tests");
  A().FPDF_CloseDocument(d);
}

}  // namespace
