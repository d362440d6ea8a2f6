// The text layer written back onto recognised pages: the page's own streams kept as they are
// between q and Q with the layer last, and one font name that hides nothing a page already
// uses, also when pages share their resources or inherit them.
#include "pdf/ocr/text_layer.h"

#include <gtest/gtest.h>

#include <regex>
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

// The font a page reaches under `name`, through its own resources or its parents'.
QPDFObjectHandle page_font(QPDFObjectHandle page, const std::string& name) {
  for (QPDFObjectHandle node = page; node.isDictionary(); node = node.getKey("/Parent")) {
    QPDFObjectHandle fonts = node.getKey("/Resources").getKey("/Font");
    if (fonts.isDictionary() && fonts.hasKey(name)) return fonts.getKey(name);
  }
  return QPDFObjectHandle::newNull();
}

OcrPage words_on(std::uint32_t index) {
  return {index, 100, 100, {{"Hello", 10, 10, 40, 20}, {"world", 45, 10, 80, 20}}};
}

TEST(TextLayer, KeepsThePagesOwnStreamsAndHidesNoFontTheyUse) {
  // Pages 1 and 2 share one resource dictionary (by reference) that already names a font
  // /QuivaOcr; page 3 inherits its resources from the page tree; page 4 has an array of
  // streams with a null among them; page 5 gets no words.
  auto pdf = load_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 100 100] "
      "/Resources << /Font << /F1 9 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources 8 0 R /Contents 10 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources 8 0 R /Contents 11 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents [10 0 R null 11 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
      "<< /Font << /QuivaOcr 9 0 R >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      stream_object("BT /QuivaOcr 12 Tf (A) Tj ET"),
      stream_object("0 0 m 10 10 l S"),
      stream_object("BT /F1 12 Tf (C) Tj ET"),
  });
  std::vector<std::vector<QPDFObjGen>> before;
  for (std::size_t i = 0; i < 5; ++i) {
    std::vector<QPDFObjGen> ids;
    QPDFObjectHandle contents = page_at(*pdf, i).getKey("/Contents");
    if (contents.isStream()) ids.push_back(contents.getObjGen());
    if (contents.isArray())
      for (QPDFObjectHandle item : contents.getArrayAsVector())
        if (item.isStream()) ids.push_back(item.getObjGen());
    before.push_back(ids);
  }

  ASSERT_TRUE(add_text_layers(*pdf, {words_on(0), words_on(1), words_on(2), words_on(3)}));

  std::string layer_font;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    QPDFObjectHandle page = page_at(*pdf, i);
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    const std::size_t n = static_cast<std::size_t>(contents.getArrayNItems());
    ASSERT_EQ(n, before[i].size() + 3);
    EXPECT_EQ(data_of(contents.getArrayItem(0)), "q\n");
    for (std::size_t k = 0; k < before[i].size(); ++k)
      EXPECT_EQ(contents.getArrayItem(static_cast<int>(k + 1)).getObjGen(), before[i][k]);
    EXPECT_EQ(data_of(contents.getArrayItem(static_cast<int>(n - 2))), "Q\n");

    QPDFObjectHandle layer = contents.getArrayItem(static_cast<int>(n - 1));
    EXPECT_TRUE(layer.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    const std::string ops = data_of(layer);
    EXPECT_NE(ops.find("3 Tr"), std::string::npos) << ops;
    EXPECT_NE(ops.find("(Hello) Tj"), std::string::npos) << ops;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ops, m, std::regex(R"((/\w+) [\d.]+ Tf)"))) << ops;
    if (layer_font.empty()) layer_font = m[1].str();
    EXPECT_EQ(m[1].str(), layer_font) << "one name serves every page";
    EXPECT_EQ(page_font(page, layer_font).getKey("/BaseFont").getName(), "/Helvetica");
  }
  EXPECT_NE(layer_font, "/QuivaOcr");
  // What the pages drew before still resolves as it did.
  for (std::size_t i : {0, 1})
    EXPECT_EQ(page_font(page_at(*pdf, i), "/QuivaOcr").getKey("/BaseFont").getName(), "/Courier");
  EXPECT_EQ(page_font(page_at(*pdf, 2), "/F1").getKey("/BaseFont").getName(), "/Courier");
  // The page without words is untouched, though it shares its content stream with page 3.
  EXPECT_TRUE(page_at(*pdf, 4).getKey("/Contents").isStream());
  EXPECT_FALSE(page_at(*pdf, 4).hasKey("/Resources"));
}

TEST(TextLayer, APageIndexPastTheDocumentIsAnError) {
  auto pdf = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
  auto added = add_text_layers(*pdf, {words_on(0), words_on(1)});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "Pagina OCR inesistente");
  EXPECT_FALSE(page_at(*pdf, 0).hasKey("/Contents")) << "nothing is added before the check";
}

}  // namespace
}  // namespace quiva
