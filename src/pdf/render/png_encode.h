// PNG encoding of rendered pages and the Base64 text the viewer receives them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace quiva {

// The compression level of page images (libdeflate's scale, 1 to 12). Rendered pages are large
// and mostly flat, and the viewer asks for every visible page, so speed comes first. Measured on
// 40 pages of text in grey at scale 1.5 (918 x 1188 px), rows without filters: libdeflate at
// level 2 compresses a page in about 3.3 ms to 106 KB, zlib at level 1 in 4.5 ms to 118 KB,
// zlib's run-length strategy in 4.0 ms to 154 KB; libdeflate's level 1 takes 4.1 ms (its fastest
// match finder is slow on long runs of white). Row filters (Sub, Up) make these pages larger.
inline constexpr int kPngCompressionLevel = 2;

struct PngOptions {
  int compression_level = kPngCompressionLevel;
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

// Encodes rows already in the PNG's own layout: `height` rows of 1 + width *
// png_pixel_bytes(layout) bytes, each a filter-type byte followed by the row's filtered pixels
// (type 0, no filter, leaves the pixels as they are), packed one after the other. This is the
// data the PNG compresses, so nothing is copied before compression. Fails with the encoder's
// description of the problem (also for a filter type byte above 4).
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_scanlines(
    const std::uint8_t* scanlines, std::uint32_t width, std::uint32_t height, PngPixels layout,
    const PngOptions& options = {});

// Encodes an 8-bit RGBA image (R, G, B, A bytes per pixel, not interlaced) of `width` x
// `height` pixels whose rows lie `stride` bytes apart in `pixels` (stride >= width * 4).
// Fails with the encoder's description of the problem.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(
    const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
    const PngOptions& options = {});

// A byte buffer lent from a small stock that the whole process shares, given back when it is
// destroyed. The page loops of several threads (the command workers) then reuse the same few
// warm buffers instead of each thread's heap taking in fresh memory of its own, page fault by
// page fault. Its bytes are as the last user left them.
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  // A buffer of at least `bytes` bytes; throws std::bad_alloc as new[] does.
  explicit ScratchBuffer(std::size_t bytes);
  ScratchBuffer(ScratchBuffer&& other) noexcept;
  ScratchBuffer& operator=(ScratchBuffer&& other) noexcept;
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  ~ScratchBuffer();

  std::uint8_t* data() const { return data_.get(); }

 private:
  void give_back();

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

// Standard Base64 (RFC 4648: "+" and "/", "=" padding), no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace quiva
