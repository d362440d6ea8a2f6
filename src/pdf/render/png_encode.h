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
};

// Encodes an 8-bit RGBA image (R, G, B, A bytes per pixel, not interlaced) of `width` x
// `height` pixels whose rows lie `stride` bytes apart in `pixels` (stride >= width * 4).
// Fails with the encoder's description of the problem.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    const PngOptions& options = {});

// Standard Base64 (RFC 4648: "+" and "/", "=" padding), no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace quiva
