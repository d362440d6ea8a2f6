// Base64, picture decoding with its size cap, and image objects.
#include "pdf/content/images.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using namespace content_test;

TEST(DecodeBase64Strict, StandardAlphabetWithPaddingOnly) {
  EXPECT_EQ(decode_base64_strict("").value_or("x"), "");
  EXPECT_EQ(decode_base64_strict("TWFu").value_or("x"), "Man");
  EXPECT_EQ(decode_base64_strict("TWE=").value_or("x"), "Ma");
  EXPECT_EQ(decode_base64_strict("TQ==").value_or("x"), "M");
  for (const char* bad :
       {"TWE", "TQ=", "TW\nFu", "TWFu ", "TR==", "TWF=", "TW=u", "T===", "TWFu-_", "=TWF"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decode_base64_strict(bad));
  }
}

TEST(DecodeImage, PngJpegAndWebpBecomeRgba) {
  const std::string rgba = solid_rgba(3, 2, 10, 200, 30, 128);
  auto png = decode_image(png_bytes(3, 2, rgba));
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  EXPECT_EQ(png->pixels, rgba);
  EXPECT_TRUE(png->has_transparency());

  auto jpeg = decode_image(jpeg_bytes(8, 4, 250, 0, 0));
  ASSERT_TRUE(jpeg) << jpeg.error().message();
  EXPECT_EQ(jpeg->width, 8u);
  EXPECT_EQ(jpeg->height, 4u);
  EXPECT_FALSE(jpeg->has_transparency());
  EXPECT_GT(static_cast<unsigned char>(jpeg->pixels[0]), 200);

  auto webp = decode_image(webp_bytes(3, 2, rgba));
  ASSERT_TRUE(webp) << webp.error().message();
  EXPECT_EQ(webp->pixels, rgba);
}

TEST(DecodeImage, RefusesUnknownDataAndPicturesPastTheCapFromTheirHeader) {
  EXPECT_FALSE(decode_image(""));
  EXPECT_FALSE(decode_image("GIF89a...."));
  std::string png = png_bytes(1, 1, solid_rgba(1, 1, 0, 0, 0));
  EXPECT_FALSE(decode_image(png.substr(0, png.size() / 2)));  // cut short

  // A PNG header that claims 40000 x 40000 pixels (1.6e9, past the cap) and no pixel data:
  // refused by its size, not by its missing data, and without allocating the pixels.
  std::string big = png_bytes(1, 1, solid_rgba(1, 1, 0, 0, 0));
  const auto put_u32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      big[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  };
  put_u32(16, 40000);
  put_u32(20, 40000);
  // The header's CRC over "IHDR" and its 13 bytes.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(big[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put_u32(29, ~crc);
  auto refused = decode_image(big);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("too large: 40000 x 40000"), std::string::npos)
      << refused.error().message();
}

TEST(AddImageXObject, RgbWithASoftMaskOnlyWhenAsked) {
  QPDF pdf;
  pdf.emptyPDF();
  RgbaImage image{2, 1, std::string("\x01\x02\x03\xFF\x04\x05\x06\x80", 8)};
  QPDFObjectHandle masked = add_image_xobject(pdf, image, true);
  EXPECT_EQ(masked.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
  EXPECT_EQ(masked.getRawStreamData()->getSize(), 6u);
  QPDFObjectHandle mask = masked.getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  auto alpha = mask.getRawStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(alpha->getBuffer()), alpha->getSize()),
            "\xFF\x80");
  EXPECT_FALSE(add_image_xobject(pdf, image, false).getDict().hasKey("/SMask"));
  // Opaque pictures get no mask.
  RgbaImage opaque{1, 1, std::string("\x01\x02\x03\xFF", 4)};
  EXPECT_FALSE(add_image_xobject(pdf, opaque, true).getDict().hasKey("/SMask"));
}

}  // namespace
}  // namespace quiva
