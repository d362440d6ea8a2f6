// Page rendering, page sizes, page images on disk, and the PNG and Base64 encoders under them.
#include "pdf/render/render.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spng.h>

#include "core/path_policy.h"
#include "pdf/docs_fixtures.h"
#include "pdf/document/security.h"
#include "pdf/engine/session.h"
#include "pdf/render/png_encode.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::uint8_t colour_type = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    const size_t i = (size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// Decodes an 8-bit PNG of any colour type with spng's decoder into RGBA; nothing when it is not
// a valid PNG.
std::optional<Decoded> decode_png(const void* data, size_t size) {
  spng_ctx* ctx = spng_ctx_new(0);
  std::optional<Decoded> out;
  spng_ihdr ihdr{};
  size_t len = 0;
  if (spng_set_png_buffer(ctx, data, size) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      ihdr.bit_depth == 8 && ihdr.color_type != SPNG_COLOR_TYPE_INDEXED &&
      ihdr.interlace_method == SPNG_INTERLACE_NONE &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &len) == 0) {
    Decoded d;
    d.width = ihdr.width;
    d.height = ihdr.height;
    d.colour_type = ihdr.color_type;
    d.rgba.resize(len);
    if (spng_decode_image(ctx, d.rgba.data(), len, SPNG_FMT_RGBA8, 0) == 0) out = std::move(d);
  }
  spng_ctx_free(ctx);
  return out;
}

std::vector<std::uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

bool is_white(std::array<std::uint8_t, 4> p) {
  return p == std::array<std::uint8_t, 4>{255, 255, 255, 255};
}
bool is_blue(std::array<std::uint8_t, 4> p) {
  return p[0] < 40 && p[1] < 40 && p[2] > 200 && p[3] == 255;
}

// ---- encoders -------------------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xfb\xff\xbf", "+/+/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base64_encode({reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size()}),
              c.out);
  }
  // Long input: one line, no breaks.
  std::vector<std::uint8_t> big(10000, 0xAB);
  const auto text = base64_encode(big);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(base64_decode(text), big);
}

TEST(PngEncode, RoundTripsWithAndWithoutRowPadding) {
  const std::uint32_t w = 7, h = 5;
  for (size_t stride : {size_t{w} * 4, size_t{w} * 4 + 12}) {
    SCOPED_TRACE(stride);
    std::vector<std::uint8_t> pixels(stride * h, 0xEE);  // padding bytes must not leak in
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        auto* p = &pixels[y * stride + x * 4];
        p[0] = static_cast<std::uint8_t>(x * 30);
        p[1] = static_cast<std::uint8_t>(y * 40);
        p[2] = static_cast<std::uint8_t>(x + y);
        p[3] = static_cast<std::uint8_t>(255 - x);
      }
    auto png = encode_png_rgba(pixels.data(), w, h, stride);
    ASSERT_TRUE(png) << png.error();
    auto d = decode_png(png->data(), png->size());
    ASSERT_TRUE(d);
    ASSERT_EQ(d->width, w);
    ASSERT_EQ(d->height, h);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const auto* p = &pixels[y * stride + x * 4];
        EXPECT_EQ(d->at(x, y), (std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}));
      }
  }
}

TEST(PngEncode, SmallestColourTypeKeepsEveryPixel) {
  const std::uint32_t w = 9, h = 4;
  struct Case {
    const char* name;
    bool colour, translucent;
    std::uint8_t type;
  } cases[] = {{"grey, opaque", false, false, SPNG_COLOR_TYPE_GRAYSCALE},
               {"grey, translucent", false, true, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA},
               {"colour, opaque", true, false, SPNG_COLOR_TYPE_TRUECOLOR},
               {"colour, translucent", true, true, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}};
  for (const auto& c : cases) {
    for (size_t stride : {size_t{w} * 4, size_t{w} * 4 + 8}) {
      SCOPED_TRACE(std::string(c.name) + ", stride " + std::to_string(stride));
      std::vector<std::uint8_t> pixels(stride * h, 0x5A);  // padding is neither grey nor opaque
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          auto* p = &pixels[y * stride + x * 4];
          const auto v = static_cast<std::uint8_t>(x * 28 + y);
          p[0] = p[1] = p[2] = v;
          p[3] = 255;
        }
      // One pixel, the last one scanned, breaks the grey or the opacity.
      auto* last = &pixels[(h - 1) * stride + (w - 1) * 4];
      if (c.colour) last[2] ^= 1;
      if (c.translucent) last[3] = 254;
      PngOptions options;
      options.smallest_colour_type = true;
      auto png = encode_png_rgba(pixels.data(), w, h, stride, options);
      ASSERT_TRUE(png) << png.error();
      auto d = decode_png(png->data(), png->size());
      ASSERT_TRUE(d);
      EXPECT_EQ(d->colour_type, c.type);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          const auto* p = &pixels[y * stride + x * 4];
          EXPECT_EQ(d->at(x, y), (std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}))
              << x << "," << y;
        }
    }
  }
}

// Rows handed over in the file's own layout reach the decoder as they are: unfiltered rows and
// rows whose filter byte asks the decoder to undo a filter (here Sub and Up), in every layout.
TEST(PngEncode, ScanlinesKeepEveryRowAndFilter) {
  const std::uint32_t w = 5, h = 3;
  for (PngPixels layout :
       {PngPixels::grey, PngPixels::grey_alpha, PngPixels::rgb, PngPixels::rgba}) {
    const std::size_t channels = png_pixel_bytes(layout);
    SCOPED_TRACE(channels);
    const std::size_t row = w * channels;
    std::vector<std::uint8_t> raw(row * h);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> lines;
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* r = &raw[y * row];
      lines.push_back(static_cast<std::uint8_t>(y));  // none, Sub, Up
      for (std::size_t x = 0; x < row; ++x) {
        std::uint8_t v = r[x];
        if (y == 1 && x >= channels) v = static_cast<std::uint8_t>(r[x] - r[x - channels]);
        if (y == 2) v = static_cast<std::uint8_t>(r[x] - r[x - row]);
        lines.push_back(v);
      }
    }
    auto png = encode_png_scanlines(lines.data(), w, h, layout);
    ASSERT_TRUE(png) << png.error();
    spng_ctx* ctx = spng_ctx_new(0);
    ASSERT_EQ(spng_set_png_buffer(ctx, png->data(), png->size()), 0);
    std::size_t size = 0;
    ASSERT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size), 0);
    std::vector<std::uint8_t> decoded(size);
    // SPNG_FMT_PNG: the samples as stored, in the file's own colour type.
    EXPECT_EQ(spng_decode_image(ctx, decoded.data(), size, SPNG_FMT_PNG, 0), 0);
    spng_ctx_free(ctx);
    EXPECT_EQ(decoded, raw);
  }
  std::vector<std::uint8_t> bad = {5, 0, 0};  // no such filter type
  EXPECT_FALSE(encode_png_scanlines(bad.data(), 2, 1, PngPixels::grey));
  EXPECT_FALSE(encode_png_scanlines(nullptr, 2, 1, PngPixels::grey));
  EXPECT_FALSE(encode_png_scanlines(bad.data(), 0, 1, PngPixels::grey));
}

// A buffer given back is lent again to a request it holds, and never to two holders at once:
// threads that each fill theirs with their own byte find it unchanged until they give it back.
TEST(ScratchBuffer, LendsAGivenBackBufferAgainButToOneHolderAtATime) {
  const std::uint8_t* first = nullptr;
  {
    ScratchBuffer a(4096);
    first = a.data();
  }
  {
    ScratchBuffer b(4000);
    EXPECT_EQ(b.data(), first) << "the buffer given back was not lent again";
    ScratchBuffer c(4000);  // while b holds it, another one
    EXPECT_NE(c.data(), b.data());
    ScratchBuffer d(1 << 20);  // larger than any in stock: a buffer of its own
    d.data()[(1 << 20) - 1] = 1;
  }

  constexpr int kThreads = 12;  // more than the stock keeps
  std::atomic<int> overwritten{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &overwritten] {
      for (int round = 0; round < 300; ++round) {
        const std::size_t bytes = 1000 + static_cast<std::size_t>((t * 7 + round) % 5) * 3000;
        ScratchBuffer buffer(bytes);
        const auto tag = static_cast<std::uint8_t>(t + 1);
        std::memset(buffer.data(), tag, bytes);
        std::this_thread::yield();
        for (std::size_t i = 0; i < bytes; ++i) {
          if (buffer.data()[i] != tag) {
            ++overwritten;
            break;
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overwritten.load(), 0);
}

// Pages encoded side by side on several threads, their buffers lent from one stock, each
// decode to their own pixels.
TEST(PngEncode, SideBySideEncodesKeepTheirOwnPixels) {
  constexpr int kThreads = 6;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 20; ++round) {
        const std::uint32_t w = 40 + static_cast<std::uint32_t>(t) * 13, h = 30 + round;
        std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i)
          rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * (t + 3) + round);
        auto png = encode_png_rgba(rgba.data(), w, h, std::size_t{w} * 4, {});
        if (!png) {
          ++wrong;
          continue;
        }
        spng_ctx* ctx = spng_ctx_new(0);
        std::size_t size = 0;
        std::vector<std::uint8_t> decoded;
        if (spng_set_png_buffer(ctx, png->data(), png->size()) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
          decoded.resize(size);
          if (spng_decode_image(ctx, decoded.data(), size, SPNG_FMT_RGBA8, 0) != 0) decoded.clear();
        }
        spng_ctx_free(ctx);
        if (decoded != rgba) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The render reply's text is what the JSON value's dump gives, also for text that would need
// escaping (which a reply never holds).
TEST(PageImageJson, TextIsTheDumpOfTheValue) {
  const PageImage cases[] = {
      {"iVBORw0KGgo+/A==", 918, 1188, 0}, {"", 0, 0, 4294967295u}, {"a\"b\\c\n\x01", 1, 2, 3}};
  for (const PageImage& image : cases) {
    SCOPED_TRACE(image.data);
    EXPECT_EQ(to_json_text(image), nlohmann::ordered_json(image).dump());
  }
}

TEST(PngEncode, RefusesImpossibleImages) {
  std::vector<std::uint8_t> px(16);
  EXPECT_FALSE(encode_png_rgba(px.data(), 0, 1, 0));
  EXPECT_FALSE(encode_png_rgba(px.data(), 2, 2, 4));  // stride shorter than a row
  EXPECT_FALSE(encode_png_rgba(nullptr, 1, 1, 4));
}

// ---- sizes and limits -----------------------------------------------------------------------

TEST(RenderSize, ScaledPixelsTruncatesAndSaturates) {
  struct Case {
    const char* name;
    float points, scale;
    std::uint32_t expected;
  } cases[] = {
      {"A4 width at 1.5", 595.2756f, 1.5f, 892},
      {"A4 height at 1.5", 841.8898f, 1.5f, 1262},
      {"truncated, not rounded", 10.9f, 1.0f, 10},
      {"zero scale", 612.0f, 0.0f, 0},
      {"negative scale", 612.0f, -2.0f, 0},
      {"NaN scale", 612.0f, std::numeric_limits<float>::quiet_NaN(), 0},
      {"huge", 612.0f, 1e30f, 4294967295u},
      {"infinite", 612.0f, std::numeric_limits<float>::infinity(), 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scaled_pixels(c.points, c.scale), c.expected);
  }
}

TEST(RenderSize, Limits) {
  struct Case {
    std::uint32_t w, h;
    std::string error;  // empty: allowed
  } cases[] = {
      {8000, 8000, ""},
      {10000, 1, ""},
      {1, 10000, ""},
      {0, 5, "PDF load error: Invalid render dimensions 0x5: must be at least 1x1"},
      {5, 0, "PDF load error: Invalid render dimensions 5x0: must be at least 1x1"},
      {10001, 1,
       "Render dimensions 10001x1 exceed limits (max 10000 px per side, 64000000 px total)"},
      {12000, 9000,
       "Render dimensions 12000x9000 exceed limits (max 10000 px per side, 64000000 px total)"},
      {8001, 8000,
       "Render dimensions 8001x8000 exceed limits (max 10000 px per side, 64000000 px total)"},
      {7344, 9504,
       "Render dimensions 7344x9504 exceed limits (max 10000 px per side, 64000000 px total)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto r = check_render_dimensions(c.w, c.h);
    if (c.error.empty()) {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(RenderOptionsRecord, ReadsScaleOnly) {
  struct Case {
    const char* json;
    std::optional<float> scale;
    std::string error;
  } cases[] = {
      {R"({"scale": 1, "rotation": 90})", 1.0f, ""},
      {R"({"scale": 1.5})", 1.5f, ""},
      {R"({"rotation": 0})", std::nullopt, "missing field `scale`"},
      {R"({"scale": "2"})", std::nullopt, "invalid type: string \"2\", expected f32"},
      {R"(3)", std::nullopt, "expected struct RenderOptions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_render_options(nlohmann::json::parse(c.json));
    if (c.scale) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->scale, *c.scale);
    } else {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.error));
    }
  }
}

// ---- through the engine ---------------------------------------------------------------------

class RenderEngine : public docs_test::EngineDocsTest {};

TEST_F(RenderEngine, RendersA4AtScaleOneAndAHalf) {
  PdfSpec spec;
  spec.pages = 2;
  // A black bar across the top of the page, 100 pt high.
  spec.extra_content = "0 g 0 741.8898 595.2756 100 re f\n";
  const std::string path = dir.str("a4.pdf");
  write_file(path, docs_test::make_pdf(spec));

  auto image = render_page(path, 1, RenderOptions{1.5f});
  ASSERT_TRUE(image) << image.error().message();
  EXPECT_EQ(image->width, 892u);
  EXPECT_EQ(image->height, 1262u);
  EXPECT_EQ(image->page_index, 1u);
  EXPECT_EQ(image->data.find_first_of("\r\n"), std::string::npos);
  EXPECT_THAT(image->data, StartsWith("iVBORw0KGgo"));  // PNG signature, no data: prefix

  const auto png = base64_decode(image->data);
  // The bytes alone (the start-up preview's form) are the same PNG.
  auto bytes = render_page_png(path, 1, 1.5f);
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(bytes->png, png);
  EXPECT_EQ(bytes->width, 892u);
  EXPECT_EQ(bytes->height, 1262u);
  auto d = decode_png(png.data(), png.size());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 892u);
  EXPECT_EQ(d->height, 1262u);
  EXPECT_EQ(d->at(446, 50), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));  // the bar
  EXPECT_TRUE(is_white(d->at(446, 700)));                                  // unpainted: white

  const auto json = nlohmann::ordered_json(*image);
  std::vector<std::string> keys;
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"data", "width", "height", "page_index"}));
}

// The image render_page sends is the size its reply states, W x H from the page size and the
// scale truncated, also where the page's aspect ratio does not survive the truncation, and the
// page fills it to the last row and column.
TEST_F(RenderEngine, ImageSizeIsTheReportedSizeForEveryShape) {
  struct Case {
    const char* name;
    double width, height;  // the media box
    int rotate;
    float scale;
    std::uint32_t w, h;  // expected reply and image size
  } cases[] = {
      {"wide strip", 596.9, 82.9, 0, 1.0f, 596, 82},
      {"wide strip at 1.5", 596.9, 82.9, 0, 1.5f, 895, 124},
      {"very wide strip", 1000, 10.9, 0, 1.0f, 1000, 10},
      {"tall narrow page", 82.9, 596.9, 0, 1.0f, 82, 596},
      {"tall narrow page at 2.5", 82.9, 596.9, 0, 2.5f, 207, 1492},
      {"very tall page", 10.9, 1000, 0, 1.0f, 10, 1000},
      {"wide strip turned a quarter", 596.9, 82.9, 90, 1.0f, 82, 596},
      {"wide strip turned three quarters at 1.5", 596.9, 82.9, 270, 1.5f, 124, 895},
      {"A4 at 1.5", 595.2756, 841.8898, 0, 1.5f, 892, 1262},
      {"A4 turned half at 1.5", 595.2756, 841.8898, 180, 1.5f, 892, 1262},
      {"letter at 0.3", 612, 792, 0, 0.3f, 183, 237},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.extra_content = "0 0 1 rg -10 -10 2000 2000 re f\n";  // blue over the whole page
    const std::string path = dir.str("shape.pdf");
    write_file(path, docs_test::make_pdf(spec, [&](QPDF& pdf) {
                 if (c.rotate != 0)
                   QPDFObjectHandle(pdf.getAllPages().at(0))
                       .replaceKey("/Rotate", QPDFObjectHandle::newInteger(c.rotate));
               }));
    auto image = render_page(path, 0, RenderOptions{c.scale});
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    const auto png = base64_decode(image->data);
    auto d = decode_png(png.data(), png.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, image->width);
    EXPECT_EQ(d->height, image->height);
    if (d->width == 0 || d->height == 0) continue;
    for (auto [x, y] : {std::pair{0u, 0u},
                        {d->width - 1, 0u},
                        {0u, d->height - 1},
                        {d->width - 1, d->height - 1}}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_TRUE(is_blue(d->at(x, y)));
    }
    // The export writes the same image.
    const std::string out = dir.str("shape.png");
    ASSERT_TRUE(render_page_to_file(path, out, 0, c.scale));
    const auto bytes = read_file(out);
    auto e = decode_png(bytes.data(), bytes.size());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width, c.w);
    EXPECT_EQ(e->height, c.h);
  }
}

TEST_F(RenderEngine, LooksLikePdftoppm) {
  const std::string path = dir.str("t.pdf");
  write_file(path, docs_test::square_pdf("1.4"));  // 200 x 200 pt, blue square bottom left
  auto image = render_page(path, 0, RenderOptions{1.0f});
  ASSERT_TRUE(image) << image.error().message();
  const auto png = base64_decode(image->data);
  auto ours = decode_png(png.data(), png.size());
  ASSERT_TRUE(ours);

  const auto r =
      run("pdftoppm -r 72 -png -singlefile " + quote(path) + " " + quote(dir.str("ref")));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto ref_bytes = read_file(dir.str("ref.png"));
  // pdftoppm writes RGB; compare colours only at probe points away from edges.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, ref_bytes.data(), ref_bytes.size());
  size_t len = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &len);
  std::vector<std::uint8_t> ref(len);
  ASSERT_EQ(spng_decode_image(ctx, ref.data(), len, SPNG_FMT_RGBA8, 0), 0);
  spng_ihdr ihdr{};
  spng_get_ihdr(ctx, &ihdr);
  spng_ctx_free(ctx);
  ASSERT_EQ(ihdr.width, ours->width);
  ASSERT_EQ(ihdr.height, ours->height);
  for (auto [x, y] : {std::pair{10u, 190u}, {40u, 160u}, {150u, 50u}, {100u, 100u}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const size_t i = (size_t{y} * ihdr.width + x) * 4;
    const auto mine = ours->at(x, y);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(mine[ch], ref[i + ch], 8);
  }
  EXPECT_TRUE(is_blue(ours->at(10, 190)));
  EXPECT_TRUE(is_white(ours->at(150, 50)));
}

TEST_F(RenderEngine, PageRotationIsApplied) {
  const std::string path = dir.str("rot.pdf");
  PdfSpec spec;
  spec.width = 200;
  spec.height = 100;
  spec.extra_content = "0 0 1 rg 0 0 20 20 re f\n";  // blue at the bottom left corner
  write_file(path, docs_test::make_pdf(spec, [](QPDF& pdf) {
               QPDFObjectHandle(pdf.getAllPages().at(0))
                   .replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
             }));
  auto image = render_page(path, 0, RenderOptions{1.0f});
  ASSERT_TRUE(image) << image.error().message();
  // Turned a quarter clockwise: 100 wide, 200 high, the corner now at the top left.
  EXPECT_EQ(image->width, 100u);
  EXPECT_EQ(image->height, 200u);
  const auto png = base64_decode(image->data);
  auto d = decode_png(png.data(), png.size());
  ASSERT_TRUE(d);
  EXPECT_TRUE(is_blue(d->at(5, 5)));
}

TEST_F(RenderEngine, DrawsFormFieldsAndAnnotations) {
  PdfSpec spec;
  spec.width = 200;
  spec.height = 200;
  const std::string path = dir.str("form.pdf");
  write_file(
      path, docs_test::make_pdf(spec, [](QPDF& pdf) {
        auto appearance = [&](const char* colour) {
          auto ap = QPDFObjectHandle::newStream(&pdf, std::string(colour) + " rg 0 0 100 40 re f");
          ap.replaceDict(QPDFObjectHandle::parse(
              "<< /Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << >> >>"));
          auto n = QPDFObjectHandle::newDictionary();
          n.replaceKey("/N", ap);
          return n;
        };
        // A text field (red) in the form, and a square annotation (green) outside any form.
        auto field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (nome) /Rect [50 140 150 180] /F 4 >>"));
        field.replaceKey("/AP", appearance("1 0 0"));
        auto square = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Square /Rect [50 20 150 60] /F 4 >>"));
        square.replaceKey("/AP", appearance("0 1 0"));
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        auto annots = QPDFObjectHandle::newArray();
        annots.appendItem(field);
        annots.appendItem(square);
        page.replaceKey("/Annots", annots);
        auto form = QPDFObjectHandle::newDictionary();
        auto fields = QPDFObjectHandle::newArray();
        fields.appendItem(field);
        form.replaceKey("/Fields", fields);
        pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
      }));
  auto image = render_page(path, 0, RenderOptions{1.0f});
  ASSERT_TRUE(image) << image.error().message();
  const auto png = base64_decode(image->data);
  auto d = decode_png(png.data(), png.size());
  ASSERT_TRUE(d);
  const auto red = d->at(100, 40);     // page y 160
  const auto green = d->at(100, 160);  // page y 40
  EXPECT_TRUE(red[0] > 200 && red[1] < 60 && red[2] < 60) << int(red[0]) << "," << int(red[1]);
  EXPECT_TRUE(green[0] < 60 && green[1] > 200 && green[2] < 60) << int(green[0]);
  EXPECT_TRUE(is_white(d->at(100, 100)));
}

// The PNG of a page carries the engine's pixels exactly, in one grey channel when the page is
// grey and in RGB once a single pixel is not (here only in the last rows, after grey ones).
TEST_F(RenderEngine, PageImageHoldsTheEnginePixelsInTheFewestChannels) {
  struct Case {
    const char* name;
    std::string content;
    std::uint8_t type;
  } cases[] = {
      {"black text and grey", "0.5 g 20 150 60 30 re f BT /F1 14 Tf 20 100 Td (Quiva) Tj ET\n",
       SPNG_COLOR_TYPE_GRAYSCALE},
      {"a blue bar at the foot", "0 0 1 rg 0 0 200 3 re f\n", SPNG_COLOR_TYPE_TRUECOLOR},
      {"one orange dot mid-page", "1 0.5 0 rg 99.5 99.5 1 1 re f\n", SPNG_COLOR_TYPE_TRUECOLOR},
      // 260 pixels a row: the dot lies in the last four, after the rows' blocks of 16.
      {"one red dot at the right edge", "1 0 0 rg 199 100 1 1 re f\n", SPNG_COLOR_TYPE_TRUECOLOR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSpec spec;
    spec.width = 200;
    spec.height = 200;
    spec.extra_content = c.content;
    const std::string path = dir.str(std::string(c.name) + ".pdf");
    write_file(path, docs_test::make_pdf(spec));

    auto image = render_page(path, 0, RenderOptions{1.3f});
    ASSERT_TRUE(image) << image.error().message();
    const auto png = base64_decode(image->data);
    auto d = decode_png(png.data(), png.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->colour_type, c.type);

    auto canonical = check_read_path(path);
    ASSERT_TRUE(canonical);
    auto session = lock_reading_session(*canonical);
    ASSERT_TRUE(session);
    auto pixels = render_page_pixels(*session, 0, 1.3f);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(d->width, pixels->width);
    ASSERT_EQ(d->height, pixels->height);
    EXPECT_TRUE(d->rgba == pixels->rgba);
  }
}

TEST_F(RenderEngine, EngineErrorsAsPdfErrors) {
  PdfSpec letter;
  letter.pages = 3;
  letter.width = 612;
  letter.height = 792;
  const std::string path = dir.str("letter.pdf");
  write_file(path, docs_test::make_pdf(letter));
  const std::string text = dir.str("text.pdf");
  write_file(text, "plain text");
  const std::string locked = dir.str("locked.pdf");
  ASSERT_TRUE(encrypt_document(path, "secret", "", locked));

  struct Case {
    const char* name;
    std::string path;
    std::uint32_t page;
    float scale;
    std::string message;  // exact, or a prefix when it ends in ": "
  } cases[] = {
      {"page index equal to the count", path, 3, 1.0f,
       "Invalid page index 3 (document has 3 pages)"},
      {"page far past the end", path, 4294967295u, 1.0f,
       "Invalid page index 4294967295 (document has 3 pages)"},
      {"scale zero", path, 0, 0.0f,
       "PDF load error: Invalid render dimensions 0x0: must be at least 1x1"},
      {"negative scale", path, 0, -1.0f,
       "PDF load error: Invalid render dimensions 0x0: must be at least 1x1"},
      {"over 10000 a side", path, 0, 20.0f,
       "Render dimensions 12240x15840 exceed limits (max 10000 px per side, 64000000 px total)"},
      {"over the total", path, 0, 12.0f,
       "Render dimensions 7344x9504 exceed limits (max 10000 px per side, 64000000 px total)"},
      {"not a PDF", text, 0, 1.0f, "PDF load error: "},
      {"password needed", locked, 0, 1.0f, "PDF load error: "},
      {"missing file", dir.str("none.pdf"), 0, 1.0f, "PDF load error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = render_page(c.path, c.page, RenderOptions{c.scale});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().code(), "pdf");
    if (c.message.ends_with(": ")) {
      EXPECT_THAT(r.error().message(), StartsWith(c.message));
      EXPECT_GT(r.error().message().size(), c.message.size());
    } else {
      EXPECT_EQ(r.error().message(), c.message);
    }
    auto bytes = render_page_png(c.path, c.page, c.scale);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), r.error().message());
    // The export gives the same engine error and writes nothing.
    const std::string out = dir.str("never.png");
    auto e = render_page_to_file(c.path, out, c.page, c.scale);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(), r.error().message());
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Damaged files that other readers show: the engine's load is repaired through the object
// library (a page object away from where the cross-reference table puts it, which the engine
// meets only at the page; an object stream that is none, which makes it refuse the file).
TEST_F(RenderEngine, DamagedFilesOtherReadersShowAreRepaired) {
  for (const char* name : {"bad34.pdf", "bad35.pdf"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(QUIVA_SOURCE_DIR) + "/tests/corpus/qpdf/" + name;
    auto image = render_page(path, 0, RenderOptions{1.0f});
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image->width, 612u);
    EXPECT_EQ(image->height, 792u);
    const auto png = base64_decode(image->data);
    auto d = decode_png(png.data(), png.size());
    ASSERT_TRUE(d);
    // "Potato" in 24 pt Helvetica from (72, 720): some ink along its baseline.
    bool ink = false;
    for (std::uint32_t x = 72; x < 160 && !ink; ++x)
      for (std::uint32_t y = 60; y < 75 && !ink; ++y) ink = !is_white(d->at(x, y));
    EXPECT_TRUE(ink);
    auto size = get_page_dimensions(path, 0);
    ASSERT_TRUE(size) << size.error().message();
    EXPECT_EQ(size->width, 612.0f);
    EXPECT_EQ(size->height, 792.0f);
  }
}

TEST_F(RenderEngine, PageDimensions) {
  PdfSpec spec;
  spec.pages = 2;
  const std::string path = dir.str("a4.pdf");
  write_file(path, docs_test::make_pdf(spec));
  auto size = get_page_dimensions(path, 1);
  ASSERT_TRUE(size) << size.error().message();
  EXPECT_EQ(size->width, 595.2756f);
  EXPECT_EQ(size->height, 841.8898f);
  EXPECT_EQ(nlohmann::ordered_json(*size).dump(), R"({"width":595.2756,"height":841.8898})");

  const std::string locked = dir.str("locked.pdf");
  ASSERT_TRUE(encrypt_document(path, "pw", "", locked));
  for (auto [p, page] :
       {std::pair{path, 2u}, {path, 4294967295u}, {locked, 0u}, {dir.str("none.pdf"), 0u}}) {
    SCOPED_TRACE(p + " page " + std::to_string(page));
    auto r = get_page_dimensions(p, page);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_THAT(r.error().message(), ::testing::Not(StartsWith("PDF load error")));
  }
}

// The engine keeps the cause of a failed document load until the next failed load, and page
// loads set none: a refused password must not become the reason a later page fails.
TEST_F(RenderEngine, PageFailuresAfterARefusedPasswordNameThePage) {
  PdfSpec spec;
  spec.pages = 3;
  const std::string path = dir.str("three.pdf");
  write_file(path, docs_test::make_pdf(spec));
  const std::string locked = dir.str("locked.pdf");
  ASSERT_TRUE(encrypt_document(path, "pw", "", locked));

  struct Case {
    const char* name;
    std::uint32_t page;
    std::string dimensions;  // get_page_dimensions
    std::string render;      // render_page
  } cases[] = {
      {"index equal to the count", 3, "Invalid page index 3 (document has 3 pages)",
       "Invalid page index 3 (document has 3 pages)"},
      {"index from 2^31", 2147483648u, "Invalid page index 2147483648 (document has 3 pages)",
       "Invalid page index 2147483648 (document has 3 pages)"},
      {"largest index", 4294967295u, "Invalid page index 4294967295 (document has 3 pages)",
       "Invalid page index 4294967295 (document has 3 pages)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = get_page_dimensions(locked, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Password required or incorrect");
    auto size = get_page_dimensions(path, c.page);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().kind(), "pdf");
    EXPECT_EQ(size.error().message(), c.dimensions);
    ASSERT_FALSE(render_page(locked, 0, RenderOptions{1.0f}));
    auto image = render_page(path, c.page, RenderOptions{1.0f});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), c.render);
  }
}

// Pages the engine counts but cannot load: it sets no error code for them, so the code it
// reports is "no error" (or whatever an earlier failure left): the reply names the page.
TEST_F(RenderEngine, APageTheEngineCannotLoadIsNamed) {
  PdfSpec spec;
  spec.pages = 2;
  const std::string not_a_page = dir.str("not-a-page.pdf");
  write_file(not_a_page, docs_test::make_pdf(spec, [](QPDF& pdf) {
               QPDFObjectHandle kids = pdf.getRoot().getKey("/Pages").getKey("/Kids");
               kids.setArrayItem(1, pdf.makeIndirectObject(QPDFObjectHandle::newInteger(7)));
             }));
  const std::string corpus = std::string(QUIVA_SOURCE_DIR) + "/tests/corpus/qpdf/";
  struct Case {
    std::string path;
    std::uint32_t page;
    std::string cause;  // what the repair found, or the engine's page error
  } cases[] = {
      // (bad34.pdf, refused here before, now renders through the repair: see above.)
      {corpus + "deep-pages.pdf", 0, "Loop detected in /Pages structure"},
      {not_a_page, 1, "Page not found or content error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string named =
        "La pagina " + std::to_string(c.page + 1) + " del file è illeggibile: ";
    auto image = render_page(c.path, c.page, RenderOptions{1.0f});
    ASSERT_FALSE(image);
    EXPECT_THAT(image.error().message(), StartsWith("PDF load error: " + named));
    EXPECT_THAT(image.error().message(), HasSubstr(c.cause));
    auto size = get_page_dimensions(c.path, c.page);
    ASSERT_FALSE(size);
    EXPECT_THAT(size.error().message(), StartsWith(named));
    EXPECT_THAT(size.error().message(), HasSubstr(c.cause));
  }
}

TEST_F(RenderEngine, ExportOverwritesAndAnswersCanonicalPath) {
  const std::string path = dir.str("t.pdf");
  write_file(path, docs_test::square_pdf("1.7"));
  const std::string out = dir.str("page.png");
  write_file(out, "old image");
  ::chmod(out.c_str(), 0644);

  auto r = render_page_to_file(path, dir.path().string() + "/./page.png", 0, 2.0f);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, out);
  const auto bytes = read_file(out);
  auto d = decode_png(bytes.data(), bytes.size());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width, 400u);
  EXPECT_EQ(d->height, 400u);
  EXPECT_TRUE(is_blue(d->at(20, 380)));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(RenderEngine, ExportWriteFailures) {
  const std::string path = dir.str("t.pdf");
  write_file(path, docs_test::square_pdf("1.7"));
  std::filesystem::create_directory(dir.str("folder.png"));

  auto r = render_page_to_file(path, dir.str("folder.png"), 0, 1.0f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_THAT(r.error().message(), StartsWith("Scrittura file fallita: "));

  auto refused = render_page_to_file(path, dir.str("no/such/dir.png"), 0, 1.0f);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Directory di destinazione non esiste");

  // The image never replaces the PDF it comes from, however the path is written.
  const std::string original = read_file(path);
  for (const std::string& same : {path, dir.path().string() + "/./t.pdf"}) {
    SCOPED_TRACE(same);
    auto over = render_page_to_file(path, same, 0, 1.0f);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "Il file di destinazione coincide con il PDF di origine");
  }
  EXPECT_EQ(read_file(path), original);
}

}  // namespace
}  // namespace quiva
