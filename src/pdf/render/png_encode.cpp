#include "pdf/render/png_encode.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <libdeflate.h>

namespace quiva {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The calling thread's compressor at `level` (its tables are a few hundred KB: made once per
// thread and level, not per image). Null when out of memory or for a level libdeflate lacks.
libdeflate_compressor* thread_compressor(int level) {
  thread_local Compressor compressor;
  thread_local int compressor_level = 0;
  if (!compressor || compressor_level != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    compressor_level = compressor ? level : 0;
  }
  return compressor.get();
}

// The buffers given back and not yet lent again, at most kStockBuffers (a few callers' worth).
constexpr std::size_t kStockBuffers = 8;
struct ScratchStock {
  std::mutex mutex;
  std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> free;  // buffer, bytes
};
ScratchStock& scratch_stock() {
  // Never destroyed: worker threads may give buffers back while the process exits.
  static auto* stock = new ScratchStock;
  return *stock;
}

void put_u32(std::uint8_t* to, std::uint32_t value) {
  to[0] = static_cast<std::uint8_t>(value >> 24);
  to[1] = static_cast<std::uint8_t>(value >> 16);
  to[2] = static_cast<std::uint8_t>(value >> 8);
  to[3] = static_cast<std::uint8_t>(value);
}

// Writes a chunk's length and type before `data` (which starts 8 bytes into the chunk) and its
// CRC after the `length` data bytes; returns the end of the chunk.
std::uint8_t* close_chunk(std::uint8_t* chunk, const char (&type)[5], std::uint32_t length) {
  put_u32(chunk, length);
  std::memcpy(chunk + 4, type, 4);
  const std::uint32_t crc = libdeflate_crc32(0, chunk + 4, std::size_t{length} + 4);
  put_u32(chunk + 8 + length, crc);
  return chunk + 12 + length;
}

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

// The channels of `layout` (grey taken from G) out of RGBA rows, as PNG rows without filters.
std::vector<std::uint8_t> pack_channels(const std::uint8_t* pixels, std::uint32_t width,
                                        std::uint32_t height, std::size_t stride,
                                        PngPixels layout) {
  const std::size_t channels = png_pixel_bytes(layout);
  std::vector<std::uint8_t> out((std::size_t{width} * channels + 1) * height);
  std::uint8_t* to = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + std::size_t{y} * stride;
    *to++ = 0;  // filter type: none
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

// The IHDR colour type of `layout`.
std::uint8_t png_colour_type(PngPixels layout) {
  switch (layout) {
    case PngPixels::grey:
      return 0;
    case PngPixels::grey_alpha:
      return 4;
    case PngPixels::rgb:
      return 2;
    case PngPixels::rgba:
      break;
  }
  return 6;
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
      return encode_png_scanlines(packed.data(), width, height, layout, options);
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
  if (width > (std::numeric_limits<std::uint32_t>::max() - 1) / channels ||
      stride < std::size_t{width} * channels) {
    return tl::unexpected(std::string("PNG encoder: row stride shorter than the image width"));
  }
  const std::size_t row_bytes = std::size_t{width} * channels;
  if (height > std::numeric_limits<std::size_t>::max() / (row_bytes + 1)) {
    return tl::unexpected(std::string("PNG encoder: image too large"));
  }
  auto scanlines =
      std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[(row_bytes + 1) * height]);
  if (!scanlines) return tl::unexpected(std::string("PNG encoder: out of memory"));
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* to = scanlines.get() + (row_bytes + 1) * y;
    to[0] = 0;
    std::memcpy(to + 1, pixels + stride * y, row_bytes);
  }
  return encode_png_scanlines(scanlines.get(), width, height, layout, options);
}

[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png_scanlines(
    const std::uint8_t* scanlines, std::uint32_t width, std::uint32_t height, PngPixels layout,
    const PngOptions& options) {
  const std::size_t channels = png_pixel_bytes(layout);
  if (width == 0 || height == 0 || scanlines == nullptr) {
    return tl::unexpected(std::string("PNG encoder: empty image"));
  }
  // PNG limits both sides to 2^31 - 1.
  constexpr std::uint32_t kMaxSide = 0x7FFFFFFFu;
  if (width > kMaxSide || height > kMaxSide ||
      width > (std::numeric_limits<std::uint32_t>::max() - 1) / channels) {
    return tl::unexpected(std::string("PNG encoder: image too large"));
  }
  const std::size_t row_bytes = std::size_t{width} * channels + 1;
  if (height > std::numeric_limits<std::size_t>::max() / row_bytes) {
    return tl::unexpected(std::string("PNG encoder: image too large"));
  }
  const std::size_t data_bytes = row_bytes * height;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (scanlines[row_bytes * y] > 4) {
      return tl::unexpected(std::string("PNG encoder: invalid filter type of row ") +
                            std::to_string(y));
    }
  }

  libdeflate_compressor* compressor = thread_compressor(options.compression_level);
  if (compressor == nullptr) {
    return tl::unexpected(std::string("PNG encoder: cannot make a compressor at level ") +
                          std::to_string(options.compression_level));
  }
  // Signature, IHDR (25 bytes), IDAT's length and type, the compressed data, IDAT's CRC, IEND.
  constexpr std::size_t kHead = 8 + 25 + 8;
  constexpr std::size_t kTail = 4 + 12;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data_bytes);
  // The compressed bytes go straight into the file, at the IDAT chunk's data: the buffer is as
  // large as the worst case and is cut to the file's length after.
  ScratchBuffer file;
  try {
    file = ScratchBuffer(kHead + bound + kTail);
  } catch (const std::bad_alloc&) {
    return tl::unexpected(std::string("PNG encoder: out of memory"));
  }
  const std::size_t compressed =
      libdeflate_zlib_compress(compressor, scanlines, data_bytes, file.data() + kHead, bound);
  // One IDAT chunk holds at most 2^31 - 1 bytes.
  if (compressed == 0 || compressed > kMaxSide) {
    return tl::unexpected(std::string("PNG encoder: compression failed"));
  }

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t* at = file.data();
  std::memcpy(at, kSignature, sizeof kSignature);
  at += sizeof kSignature;
  std::uint8_t* ihdr = at;
  put_u32(ihdr + 8, width);
  put_u32(ihdr + 12, height);
  ihdr[16] = 8;  // bit depth
  ihdr[17] = png_colour_type(layout);
  ihdr[18] = 0;  // deflate
  ihdr[19] = 0;  // adaptive filtering, one filter type per row
  ihdr[20] = 0;  // not interlaced
  at = close_chunk(ihdr, "IHDR", 13);
  at = close_chunk(at, "IDAT", static_cast<std::uint32_t>(compressed));
  at = close_chunk(at, "IEND", 0);
  const std::size_t length = static_cast<std::size_t>(at - file.data());
  return std::vector<std::uint8_t>(file.data(), file.data() + length);
}

ScratchBuffer::ScratchBuffer(std::size_t bytes) {
  {
    ScratchStock& stock = scratch_stock();
    std::lock_guard<std::mutex> lock(stock.mutex);
    auto best = stock.free.end();  // the smallest that holds `bytes`
    for (auto it = stock.free.begin(); it != stock.free.end(); ++it) {
      if (it->second >= bytes && (best == stock.free.end() || it->second < best->second)) best = it;
    }
    if (best != stock.free.end()) {
      data_ = std::move(best->first);
      capacity_ = best->second;
      stock.free.erase(best);
      return;
    }
  }
  data_.reset(new std::uint8_t[bytes == 0 ? 1 : bytes]);
  capacity_ = bytes;
}

ScratchBuffer::ScratchBuffer(ScratchBuffer&& other) noexcept
    : data_(std::move(other.data_)), capacity_(std::exchange(other.capacity_, 0)) {}

ScratchBuffer& ScratchBuffer::operator=(ScratchBuffer&& other) noexcept {
  if (this != &other) {
    give_back();
    data_ = std::move(other.data_);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ScratchBuffer::~ScratchBuffer() { give_back(); }

void ScratchBuffer::give_back() {
  if (!data_) return;
  ScratchStock& stock = scratch_stock();
  std::unique_ptr<std::uint8_t[]> dropped;  // freed once the mutex is let go
  std::lock_guard<std::mutex> lock(stock.mutex);
  if (stock.free.size() >= kStockBuffers) {
    // The stock is full: the smallest buffer makes room (a page larger than the others needs
    // the larger ones).
    auto smallest = stock.free.begin();
    for (auto it = stock.free.begin(); it != stock.free.end(); ++it)
      if (it->second < smallest->second) smallest = it;
    if (smallest->second >= capacity_) {
      dropped = std::move(data_);
      capacity_ = 0;
      return;
    }
    dropped = std::move(smallest->first);
    stock.free.erase(smallest);
  }
  stock.free.emplace_back(std::move(data_), std::exchange(capacity_, 0));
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
