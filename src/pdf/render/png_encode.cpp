#include "pdf/render/png_encode.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include <spng.h>

namespace quiva {
namespace {

struct SpngCtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngCtxDeleter>;

std::string spng_message(int err) { return std::string("PNG encoder: ") + spng_strerror(err); }

// Which channels of an RGBA image carry information.
struct ColourUse {
  bool grey = true;    // R == G == B in every pixel
  bool opaque = true;  // A == 255 in every pixel
};

ColourUse colour_use(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                     std::size_t stride) {
  ColourUse use;
  for (std::uint32_t y = 0; y < height && (use.grey || use.opaque); ++y) {
    const std::uint8_t* row = pixels + std::size_t{y} * stride;
    unsigned colour = 0;   // non-zero once R != G or G != B somewhere in the row
    unsigned alpha = 255;  // the AND of the row's alpha bytes
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + std::size_t{x} * 4;
      colour |= static_cast<unsigned>(p[0] ^ p[1]) | static_cast<unsigned>(p[1] ^ p[2]);
      alpha &= p[3];
    }
    use.grey = use.grey && colour == 0;
    use.opaque = use.opaque && alpha == 255;
  }
  return use;
}

// The channels of `layout` (grey taken from G) out of RGBA rows, into rows without padding.
std::vector<std::uint8_t> pack_channels(const std::uint8_t* pixels, std::uint32_t width,
                                        std::uint32_t height, std::size_t stride,
                                        PngPixels layout) {
  const std::size_t channels = png_pixel_bytes(layout);
  std::vector<std::uint8_t> out(std::size_t{width} * height * channels);
  std::uint8_t* to = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + std::size_t{y} * stride;
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      switch (layout) {
        case PngPixels::grey:
          *to++ = p[1];
          break;
        case PngPixels::grey_alpha:
          *to++ = p[1];
          *to++ = p[3];
          break;
        default:
          *to++ = p[0];
          *to++ = p[1];
          *to++ = p[2];
          break;
      }
    }
  }
  return out;
}

std::uint8_t spng_colour_type(PngPixels layout) {
  switch (layout) {
    case PngPixels::grey:
      return SPNG_COLOR_TYPE_GRAYSCALE;
    case PngPixels::grey_alpha:
      return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    case PngPixels::rgb:
      return SPNG_COLOR_TYPE_TRUECOLOR;
    case PngPixels::rgba:
      break;
  }
  return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
}

}  // namespace

[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    const PngOptions& options) {
  if (options.smallest_colour_type && width > 0 && height > 0 && pixels != nullptr &&
      width <= std::numeric_limits<std::size_t>::max() / 4 && stride >= std::size_t{width} * 4) {
    const ColourUse use = colour_use(pixels, width, height, stride);
    if (use.grey || use.opaque) {
      const PngPixels layout =
          use.grey ? (use.opaque ? PngPixels::grey : PngPixels::grey_alpha) : PngPixels::rgb;
      const std::vector<std::uint8_t> packed = pack_channels(pixels, width, height, stride, layout);
      return encode_png(packed.data(), width, height, std::size_t{width} * png_pixel_bytes(layout),
                        layout, options);
    }
  }
  return encode_png(pixels, width, height, stride, PngPixels::rgba, options);
}

[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    PngPixels layout, const PngOptions& options) {
  const std::size_t channels = png_pixel_bytes(layout);
  if (width == 0 || height == 0 || pixels == nullptr) {
    return tl::unexpected(std::string("PNG encoder: empty image"));
  }
  if (width > std::numeric_limits<std::size_t>::max() / channels ||
      stride < std::size_t{width} * channels) {
    return tl::unexpected(std::string("PNG encoder: row stride shorter than the image width"));
  }
  const std::size_t row_bytes = std::size_t{width} * channels;

  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return tl::unexpected(std::string("PNG encoder: out of memory"));

  int err = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (err == 0)
    err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, options.compression_level);
  if (err == 0) {
    const int filters =
        options.filter_choice != 0 ? options.filter_choice : SPNG_FILTER_CHOICE_NONE;
    err = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filters);
  }
  if (err != 0) return tl::unexpected(spng_message(err));

  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = spng_colour_type(layout);
  ihdr.interlace_method = SPNG_INTERLACE_NONE;
  err = spng_set_ihdr(ctx.get(), &ihdr);
  if (err != 0) return tl::unexpected(spng_message(err));

  if (stride == row_bytes) {
    err = spng_encode_image(ctx.get(), pixels, row_bytes * height, SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE);
    if (err != 0) return tl::unexpected(spng_message(err));
  } else {
    // Rows with padding go one by one.
    err = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (err != 0) return tl::unexpected(spng_message(err));
    for (std::uint32_t y = 0; y < height; ++y) {
      err = spng_encode_row(ctx.get(), pixels + std::size_t{y} * stride, row_bytes);
      if (err != 0 && err != SPNG_EOI) return tl::unexpected(spng_message(err));
    }
    if (err != SPNG_EOI) return tl::unexpected(spng_message(err));
  }

  std::size_t length = 0;
  err = 0;
  // spng hands the buffer over: it is ours to free.
  std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &err),
                                                     &std::free);
  if (!buffer || err != 0) return tl::unexpected(spng_message(err != 0 ? err : SPNG_EINTERNAL));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (i < n) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < n) v |= std::uint32_t{bytes[i + 1]} << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

}  // namespace quiva
