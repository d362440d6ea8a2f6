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

}  // namespace

[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    const PngOptions& options) {
  if (width == 0 || height == 0 || pixels == nullptr) {
    return tl::unexpected(std::string("PNG encoder: empty image"));
  }
  if (width > std::numeric_limits<std::size_t>::max() / 4 || stride < std::size_t{width} * 4) {
    return tl::unexpected(std::string("PNG encoder: row stride shorter than the image width"));
  }
  const std::size_t row_bytes = std::size_t{width} * 4;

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
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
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
