// PNG encoding of rendered pages and the Base64 text the viewer receives them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace quiva {

// The zlib level and row filter of page images. Rendered pages are large and mostly flat, and
// the viewer asks for every visible page, so speed comes first. Measured on 158 real pages at
// scale 1.5 (918 x 1188 px): level 1 without row filters encodes a page in about 7.6 ms and
// 110 KB, level 1 with the Sub filter in 11.3 ms and 119 KB, level 6 with adaptive filters in
// 51.5 ms and 128 KB; pages with images showed the same order.
inline constexpr int kPngCompressionLevel = 1;

struct PngOptions {
  int compression_level = kPngCompressionLevel;
  // A combination of spng's SPNG_FILTER_CHOICE_* bits; 0 picks the default (no filter).
  int filter_choice = 0;
  // Writes the image in the smallest colour type that holds its pixels exactly: grey when every
  // pixel has R == G == B, without the alpha channel when every pixel is opaque. A decoder gives
  // back the same RGBA values. A rendered page is opaque and mostly grey: the encoder then
  // compresses a quarter (grey) or three quarters (colour) of the bytes, and the file is about
  // half the size (918 x 1188 px pages of text: 5 ms and 120 KB against 25 ms and 264 KB).
  bool smallest_colour_type = false;
};

// The byte layout of 8-bit pixels, and the PNG colour type written for it.
enum class PngPixels : std::uint8_t {
  grey = 1,        // G
  grey_alpha = 2,  // G, A
  rgb = 3,         // R, G, B
  rgba = 4,        // R, G, B, A
};

// The bytes of one pixel in `layout`.
constexpr std::size_t png_pixel_bytes(PngPixels layout) { return static_cast<std::size_t>(layout); }

// Encodes an 8-bit image in `layout` (not interlaced) of `width` x `height` pixels whose rows
// lie `stride` bytes apart (stride >= width * png_pixel_bytes(layout)) as a PNG of that colour
// type. `options.smallest_colour_type` applies to RGBA only. Fails with the encoder's
// description of the problem.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    PngPixels layout, const PngOptions& options = {});

// Encodes an 8-bit RGBA image (R, G, B, A bytes per pixel, not interlaced) of `width` x
// `height` pixels whose rows lie `stride` bytes apart in `pixels` (stride >= width * 4).
// Fails with the encoder's description of the problem.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    const PngOptions& options = {});

// Standard Base64 (RFC 4648: "+" and "/", "=" padding), no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace quiva
