// Painting over a page: the old content wrapped in q ... Q, the overlay last, its resources
// joined to the page's without hiding the page's own.
#include "pdf/content/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using content_test::load_objects;
using content_test::page_at;
using testing_support::stream_object;

std::string data_of(QPDFObjectHandle stream) {
  auto d = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
}

// The data of each item of /Contents, "-" for an item that is not a stream.
std::vector<std::string> contents_of(QPDFObjectHandle page) {
  std::vector<std::string> out;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) return {data_of(contents)};
  for (QPDFObjectHandle item : contents.getArrayAsVector())
    out.push_back(item.isStream() ? data_of(item) : "-");
  return out;
}

QPDFObjectHandle font_fragment(const char* name) {
  return QPDFObjectHandle::parse(std::string("<< /Font << /") + name + " << /Type /Font >> >> >>");
}

TEST(PageOverlay, WrapsTheOldStreamsAndDropsContentItemsThatAreNotStreams) {
  struct Case {
    const char* name;
    std::string contents;  // the page's /Contents entry, or empty for none
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one stream", "/Contents 4 0 R", {"q\n", "A", "Q\n", "NEW"}},
      {"an array with a null, a number and a missing object",
       "/Contents [4 0 R null 7 5 0 R 99 0 R]",
       {"q\n", "A", "B", "Q\n", "NEW"}},
      {"an array of nothing drawable", "/Contents [null 99 0 R]", {"NEW"}},
      {"no content", "", {"NEW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pdf = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + c.contents +
                                 " /Resources << >> >>",
                             stream_object("A"), stream_object("B")});
    QPDFObjectHandle page = page_at(*pdf, 0);
    ASSERT_TRUE(add_page_overlay(*pdf, page, {"NEW", {}}));
    EXPECT_EQ(contents_of(page), c.expected);
  }
}

TEST(PageOverlay, OneWrapServesEveryPage) {
  auto pdf = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                           "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                           "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", stream_object("A")});
  const ContentWrap wrap = new_content_wrap(*pdf);
  for (std::size_t i = 0; i < 2; ++i)
    ASSERT_TRUE(add_page_overlay(*pdf, page_at(*pdf, i), {"S", {}}, &wrap));
  for (std::size_t i = 0; i < 2; ++i) {
    QPDFObjectHandle contents = page_at(*pdf, i).getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 4);
    EXPECT_EQ(contents.getArrayItem(0).getObjGen(), wrap.save.getObjGen());
    EXPECT_EQ(contents.getArrayItem(2).getObjGen(), wrap.restore.getObjGen());
  }
}

TEST(PageOverlay, ResourcesJoinThePagesOwnWithoutHidingThem) {
  // Page 3 inherits its resources; page 4 shares a dictionary by reference whose fonts are
  // given by reference too; page 5 has its own.
  auto pdf = load_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /P 9 >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /O 1 >> >> >>",
      "<< /Font 7 0 R >>",
      "<< /S 2 >>",
      stream_object("A"),
  });
  for (std::size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(add_page_overlay(*pdf, page_at(*pdf, i), {"S", font_fragment("New")}));
  const auto fonts = [&](std::size_t i) {
    return page_at(*pdf, i).getKey("/Resources").getKey("/Font");
  };
  EXPECT_TRUE(fonts(0).hasKey("/P"));
  EXPECT_TRUE(fonts(0).hasKey("/New"));
  EXPECT_TRUE(page_at(*pdf, 1).getKey("/Resources").isIndirect());
  EXPECT_TRUE(fonts(1).hasKey("/S"));
  EXPECT_TRUE(fonts(1).hasKey("/New"));
  // The font dictionary that object 7 holds stays as it was.
  EXPECT_FALSE(pdf->getObjectByID(7, 0).hasKey("/New"));
  EXPECT_TRUE(fonts(2).hasKey("/O"));
  EXPECT_TRUE(fonts(2).hasKey("/New"));
}

}  // namespace
}  // namespace quiva
