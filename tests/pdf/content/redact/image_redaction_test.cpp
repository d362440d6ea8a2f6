// Image redaction on its own: the pixel rectangles an area covers, and what becomes of images
// the raw path cannot read safely (claimed sizes, filters, predictors, layouts).
#include "pdf/content/redact/image_redaction.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>

#include "pdf/content/content_fixture.h"
#include "pdf/content/images.h"

namespace quiva {
namespace {

using namespace content_test;

TEST(AreaPixelRects, CoverEveryPixelTheAreaReaches) {
  struct Case {
    const char* name;
    Matrix placement;
    std::uint32_t w, h;
    AreaRect area;
    std::vector<PixelRect> expected;
  };
  const Case cases[] = {
      {"axis-aligned, margin and clipping",
       {200, 0, 0, 100, 50, 600},
       100,
       50,
       {150, 650, 250, 750},
       {{49, 0, 100, 26}}},
      {"touching the edge within half a point",
       {100, 0, 0, 100, 0, 0},
       10,
       10,
       {100.4f, 0, 120, 100},
       {{9, 0, 10, 10}}},
      {"away from the image", {100, 0, 0, 100, 0, 0}, 10, 10, {101, 0, 120, 100}, {}},
      {"collapsed placement: the whole grid",
       {100, 100, 100, 100, 0, 0},
       10,
       10,
       {10, 40, 20, 60},
       {{0, 0, 10, 10}}},
      {"empty grid", {100, 0, 0, 100, 0, 0}, 0, 10, {0, 0, 100, 100}, {}},
      // Turned by 90°: u runs up the page, v to the left.
      {"turned placement", {0, 100, -100, 0, 100, 0}, 10, 10, {0, 0, 30, 30}, {{0, 0, 4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(area_pixel_rects(c.placement, c.w, c.h, {c.area}), c.expected);
  }
}

std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

TEST(RedactImage, OutcomesByWhatTheImageIs) {
  struct Case {
    const char* name;
    std::string dict;  // entries of the image dictionary
    std::string data;  // stored bytes
    ImageRedaction outcome;
    std::string decoded;  // expected samples after a redaction ("" when not checked)
  };
  // 4 x 2 grey image placed over x 0..40, y 0..20; the area covers its left half (x 0..20).
  const std::string grey8 = "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8";
  const Case cases[] = {
      {"plain samples", grey8, std::string(8, '\x7F'), ImageRedaction::Redacted,
       std::string("\0\0\x7F\x7F\0\0\x7F\x7F", 8)},
      {"Flate with a PNG predictor",
       grey8 + " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 4 >>",
       deflate(std::string("\x00\x7F\x7F\x7F\x7F\x00\x7F\x7F\x7F\x7F", 10)),
       ImageRedaction::Redacted, std::string("\0\0\x7F\x7F\0\0\x7F\x7F", 8)},
      {"the TIFF predictor", grey8 + " /Filter /FlateDecode /DecodeParms << /Predictor 2 >>",
       deflate(std::string(8, '\x7F')), ImageRedaction::Replaced, ""},
      {"JPEG 2000", grey8 + " /Filter /JPXDecode", "not decoded", ImageRedaction::Replaced, ""},
      {"no width", "/Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(8, 'x'),
       ImageRedaction::Replaced, ""},
      {"data of no layout", grey8, std::string(7, 'x'), ImageRedaction::Replaced, ""},
      {"a size far beyond its data",
       "/Width 4000000000 /Height 4000000000 /ColorSpace /DeviceGray /BitsPerComponent 8",
       std::string(8, 'x'), ImageRedaction::Replaced, ""},
      {"16-bit rows of gigabytes",
       "/Width 4294967295 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16",
       std::string(8, 'x'), ImageRedaction::Replaced, ""},
      {"odd bits", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3",
       std::string(8, 'x'), ImageRedaction::Replaced, ""},
      // 1 bit, 3 x 3, 3 bytes: one and two components both give one-byte rows, so the whole row
      // goes, not only its first pixel.
      {"an ambiguous layout", "/Width 3 /Height 3 /ImageMask true", "\xFF\xFF\xFF",
       ImageRedaction::Redacted, std::string("\xFF\0\xFF", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pdf = std::make_shared<QPDF>();
    pdf->emptyPDF();
    QPDFObjectHandle image = QPDFObjectHandle::newStream(pdf.get(), c.data);
    QPDFObjectHandle dict =
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image " + c.dict + " >>");
    for (const std::string& key : dict.getKeys()) image.getDict().replaceKey(key, dict.getKey(key));
    const Matrix placement = c.name == std::string("an ambiguous layout")
                                 ? Matrix{30, 0, 0, 30, 0, 0}
                                 : Matrix{40, 0, 0, 20, 0, 0};
    const AreaRect area = c.name == std::string("an ambiguous layout")
                              ? AreaRect{0, 10.6f, 4, 19.4f}  // the middle row
                              : AreaRect{0, 0, 19, 20};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(redact_image_xobject(image, placement, {area}, 0), c.outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    if (c.outcome == ImageRedaction::Replaced) {
      EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 1);
      EXPECT_FALSE(image.getDict().hasKey("/Filter"));
      auto d = image.getRawStreamData();
      EXPECT_EQ(d->getSize(), 1u);
    }
    if (!c.decoded.empty()) {
      EXPECT_FALSE(image.getDict().hasKey("/DecodeParms"));
      auto d = image.getStreamData(qpdf_dl_generalized);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize()),
                c.decoded);
    }
  }
}

TEST(RedactImage, MasksAreRedactedTwoLevelsDownAndCopiedFirst) {
  auto pdf = std::make_shared<QPDF>();
  pdf->emptyPDF();
  const auto grey = [&](const char* extra = "") {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(pdf.get(), std::string(8, '\x7F'));
    QPDFObjectHandle d = QPDFObjectHandle::parse(
        std::string("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace "
                    "/DeviceGray /BitsPerComponent 8 ") +
        extra + " >>");
    for (const std::string& key : d.getKeys()) s.getDict().replaceKey(key, d.getKey(key));
    return s;
  };
  QPDFObjectHandle deepest = grey();
  QPDFObjectHandle second = grey();
  second.getDict().replaceKey("/SMask", deepest);
  QPDFObjectHandle first = grey();
  first.getDict().replaceKey("/SMask", second);
  QPDFObjectHandle image = grey();
  image.getDict().replaceKey("/SMask", first);
  std::vector<QPDFObjGen> copied;
  const OwnCopy own = [&](QPDFObjectHandle m) {
    copied.push_back(m.getObjGen());
    return m.copyStream();
  };
  ASSERT_EQ(redact_image_xobject(image, {40, 0, 0, 20, 0, 0}, {{0, 0, 19, 20}}, 0, own),
            ImageRedaction::Redacted);
  const auto data = [](QPDFObjectHandle s) {
    auto d = s.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(d->getBuffer()), d->getSize());
  };
  const std::string zeroed("\0\0\x7F\x7F\0\0\x7F\x7F", 8);
  QPDFObjectHandle m1 = image.getDict().getKey("/SMask");
  QPDFObjectHandle m2 = m1.getDict().getKey("/SMask");
  // The masks that changed are copies; the originals stay as they were.
  EXPECT_EQ(copied, (std::vector<QPDFObjGen>{first.getObjGen(), second.getObjGen()}));
  EXPECT_NE(m1.getObjGen(), first.getObjGen());
  EXPECT_EQ(data(m1), zeroed);
  EXPECT_EQ(data(m2), zeroed);
  EXPECT_EQ(data(first), std::string(8, '\x7F'));
  // Below two levels nothing is opened: the second mask loses its own mask instead.
  EXPECT_FALSE(m2.getDict().hasKey("/SMask"));
  EXPECT_EQ(data(deepest), std::string(8, '\x7F'));
}

TEST(RedactImage, AwayFromEveryAreaNothingIsRead) {
  auto pdf = std::make_shared<QPDF>();
  pdf->emptyPDF();
  // Not even a valid image: it is never looked at.
  QPDFObjectHandle image = QPDFObjectHandle::newStream(pdf.get(), "junk");
  image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/JPXDecode"));
  EXPECT_EQ(redact_image_xobject(image, {40, 0, 0, 20, 0, 0}, {{100, 100, 200, 200}}, 0),
            ImageRedaction::Untouched);
  EXPECT_TRUE(image.getDict().hasKey("/Filter"));
}

// A 16 x 16 CMYK JPEG of one colour, written as Adobe's tools write it (inverted values).
std::string cmyk_jpeg(unsigned char c, unsigned char m, unsigned char y, unsigned char k) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {c, m, y, k});
  while (info.next_scanline < 16) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST(RedactImage, CmykJpegComesBackAsRgb) {
  // Inverted CMYK: 255 is no ink. No ink at all is white; full cyan is (0, 255, 255).
  auto r =
      redact_jpeg_samples(cmyk_jpeg(0, 255, 255, 255), {16, 0, 0, 16, 0, 0}, {{0, 8, 7.5f, 16}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  EXPECT_TRUE((*r)->colour);
  auto back = decode_image((*r)->bytes);
  ASSERT_TRUE(back);
  const auto px = [&](int x, int y, int c) {
    return static_cast<int>(
        static_cast<unsigned char>(back->pixels[(static_cast<std::size_t>(y) * 16 + x) * 4 + c]));
  };
  for (int c = 0; c < 3; ++c) EXPECT_LE(px(2, 2, c), 10);
  EXPECT_LE(px(12, 12, 0), 15);
  EXPECT_GE(px(12, 12, 1), 240);
  EXPECT_GE(px(12, 12, 2), 240);
}

TEST(RedactImage, JpegComesBackAsAJpegOfTheSameSize) {
  const std::string jpeg = jpeg_bytes(16, 16, 250, 250, 250);
  auto r = redact_jpeg_samples(jpeg, {16, 0, 0, 16, 0, 0}, {{0, 8, 7.5f, 16}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->width, 16u);
  EXPECT_EQ((*r)->height, 16u);
  EXPECT_TRUE((*r)->colour);
  auto back = decode_image((*r)->bytes);
  ASSERT_TRUE(back);
  const auto px = [&](int x, int y) {
    return static_cast<unsigned char>(back->pixels[(static_cast<std::size_t>(y) * 16 + x) * 4]);
  };
  EXPECT_LE(px(2, 2), 10);     // top left, under the area
  EXPECT_GE(px(12, 12), 240);  // bottom right, away from it
  EXPECT_FALSE(redact_jpeg_samples("not a jpeg", {16, 0, 0, 16, 0, 0}, {{0, 0, 16, 16}}));
  auto none = redact_jpeg_samples(jpeg, {16, 0, 0, 16, 0, 0}, {{40, 40, 50, 50}});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace quiva
