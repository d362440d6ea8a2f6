// Merging resource fragments and the page's own copy of everything it can use.
#include "pdf/content/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using content_test::load_objects;

QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(text); }

// The dictionary as text with its keys sorted (QPDF's order), for comparisons.
std::string text(QPDFObjectHandle o) { return o.unparseResolved(); }

TEST(MergeResourceEntries, MergesCategoriesNameByNameAndReplacesTheRest) {
  struct Case {
    const char* target;
    const char* source;
    const char* merged;
  };
  const Case cases[] = {
      {"<< /Font << /F1 1 >> >>", "<< /Font << /W1 2 >> >>", "<< /Font << /F1 1 /W1 2 >> >>"},
      {"<< /Font << /F1 1 >> >>", "<< /Font << /F1 9 >> >>", "<< /Font << /F1 9 >> >>"},
      {"<< /ProcSet [ /PDF ] >>", "<< /ExtGState << /G 3 >> >>",
       "<< /ExtGState << /G 3 >> /ProcSet [ /PDF ] >>"},
      {"<< /Font null >>", "<< /Font << /W1 2 >> >>", "<< /Font << /W1 2 >> >>"},
      {"<< /ProcSet [ /PDF ] >>", "<< /ProcSet [ /Text ] >>", "<< /ProcSet [ /Text ] >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    QPDFObjectHandle target = parse(c.target);
    QPDFObjectHandle source = parse(c.source);
    merge_resource_entries(target, source);
    EXPECT_EQ(text(target), text(parse(c.merged)));
  }
  // The merged values are copies: changing the source later does not reach the target.
  QPDFObjectHandle target = parse("<< >>");
  QPDFObjectHandle source = parse("<< /Font << /F1 << /A 1 >> >> >>");
  merge_resource_entries(target, source);
  source.getKey("/Font").getKey("/F1").replaceKey("/A", QPDFObjectHandle::newInteger(2));
  EXPECT_EQ(text(target), "<< /Font << /F1 << /A 1 >> >> >>");
}

TEST(MergeResourcesByReference, MergesIntoADictionaryLeavesOthersAndRefusesMissing) {
  auto pdf = load_objects({"<< /Type /Catalog >>", "<< /Font << /F1 1 >> >>", "[1 2]"});
  const QPDFObjectHandle source = parse("<< /Font << /W 5 >> >>");
  ASSERT_TRUE(merge_resources_by_reference(*pdf, QPDFObjGen(2, 0), source));
  EXPECT_EQ(text(pdf->getObject(2, 0)), "<< /Font << /F1 1 /W 5 >> >>");
  ASSERT_TRUE(merge_resources_by_reference(*pdf, QPDFObjGen(3, 0), source));
  EXPECT_EQ(text(pdf->getObject(3, 0)), "[ 1 2 ]");
  EXPECT_FALSE(merge_resources_by_reference(*pdf, QPDFObjGen(40, 0), source));
}

TEST(MaterializePageResources, UnitesTheLevelsNearestFirstWithoutTouchingSharedOnes) {
  // 1 catalog, 2 Pages (resources F2 -> 5, F1 -> 6, Im1 -> 7), 3 page (resources by reference
  // to 4: F1 -> 8, its /Font by reference to 9), 4 the page's resources, 5..8 fonts, 9 fonts.
  auto pdf = load_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F2 5 0 R /F1 6 0 R >> "
      "/XObject << /Im1 7 0 R >> /ProcSet [/PDF] >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R >>",
      "<< /Font 9 0 R /ProcSet 10 0 R >>",
      "<< /Type /Font /BaseFont /B >>",
      "<< /Type /Font /BaseFont /Old >>",
      "<< /Type /XObject >>",
      "<< /Type /Font /BaseFont /A >>",
      "<< /F1 8 0 R >>",
      "[/PDF /Text]",
  });
  auto r = materialize_page_resources(pdf->getObject(3, 0));
  ASSERT_TRUE(r) << r.error().message();
  QPDFObjectHandle fonts = r->getKey("/Font");
  ASSERT_TRUE(fonts.isDictionary());
  EXPECT_FALSE(fonts.isIndirect());                              // a copy of object 9
  EXPECT_EQ(fonts.getKey("/F1").getObjGen(), QPDFObjGen(8, 0));  // the page wins
  EXPECT_EQ(fonts.getKey("/F2").getObjGen(), QPDFObjGen(5, 0));  // kept from the parent
  EXPECT_EQ(r->getKey("/XObject").getKey("/Im1").getObjGen(), QPDFObjGen(7, 0));
  EXPECT_TRUE(r->getKey("/ProcSet").isIndirect());  // a category by reference to an array stays

  // Changing the result leaves the shared dictionaries as they were.
  fonts.replaceKey("/New", QPDFObjectHandle::newInteger(1));
  EXPECT_FALSE(pdf->getObject(9, 0).hasKey("/New"));
  EXPECT_FALSE(pdf->getObject(2, 0).getKey("/Resources").getKey("/Font").hasKey("/New"));
}

TEST(MaterializePageResources, NoResourcesIsEmptyAndBadOnesAreRefused) {
  auto none = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R >>"});
  auto empty = materialize_page_resources(none->getObject(3, 0));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->getKeys().empty());

  // A null value is an absent key in PDF (and in QPDF): only other kinds are refused.
  for (const char* bad : {"[1 2]", "42"}) {
    SCOPED_TRACE(bad);
    auto pdf = load_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         std::string("<< /Type /Page /Parent 2 0 R /Resources ") + bad + " >>"});
    auto r = materialize_page_resources(pdf->getObject(3, 0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Risorse della pagina PDF non valide");
  }
}

}  // namespace
}  // namespace quiva
