#include "pdf/content/images.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <spng.h>
#include <webp/decode.h>

#include "pdf/content/jpeg_errors.h"

namespace quiva {

namespace {

AppError too_large(std::uint64_t w, std::uint64_t h) {
  return AppError::pdf("image too large: " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels (at most " + std::to_string(kMaxImagePixels) + ")");
}

Result<void> check_size(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) return {};  // the caller decides what an empty picture means
  if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels)
    return fail(too_large(w, h));
  return {};
}

Result<RgbaImage> decode_png(std::string_view bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return fail(AppError::pdf("out of memory"));
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (int e = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()); e != 0)
    return fail(AppError::pdf(spng_strerror(e)));
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) return fail(AppError::pdf(spng_strerror(e)));
  if (auto ok = check_size(ihdr.width, ihdr.height); !ok) return fail(ok.error());
  std::size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); e != 0)
    return fail(AppError::pdf(spng_strerror(e)));
  RgbaImage image{ihdr.width, ihdr.height, std::string(size, '\0')};
  if (int e =
          spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      e != 0)
    return fail(AppError::pdf(spng_strerror(e)));
  return image;
}

// No C++ object with a destructor lives across setjmp here: the output buffer is sized only
// after the header, and a longjmp leaves through the same frame.
Result<RgbaImage> decode_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  jpeg::JpegError err{};
  info.err = jpeg::install(err);
  RgbaImage image;
  std::string failure;
  bool too_big = false;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!check_size(info.image_width, info.image_height)) {
      too_big = true;
    } else {
      info.out_color_space = JCS_EXT_RGBA;
      jpeg_start_decompress(&info);
      image.width = info.output_width;
      image.height = info.output_height;
      image.pixels.assign(std::size_t{image.width} * image.height * 4, '\0');
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            image.pixels.data() + std::size_t{info.output_scanline} * image.width * 4);
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
    }
  } else {
    failure = err.message;
  }
  const std::uint64_t w = info.image_width, h = info.image_height;
  jpeg_destroy_decompress(&info);
  if (too_big) return fail(too_large(w, h));
  if (!failure.empty()) return fail(AppError::pdf(failure));
  return image;
}

Result<RgbaImage> decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int w = 0, h = 0;
  if (!WebPGetInfo(data, bytes.size(), &w, &h)) return fail(AppError::pdf("invalid WebP data"));
  if (auto ok = check_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)); !ok)
    return fail(ok.error());
  RgbaImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  image.pixels.assign(std::size_t{image.width} * image.height * 4, '\0');
  if (!WebPDecodeRGBAInto(data, bytes.size(), reinterpret_cast<uint8_t*>(image.pixels.data()),
                          image.pixels.size(), w * 4))
    return fail(AppError::pdf("invalid WebP data"));
  return image;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const unsigned triple =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    if (pad == 2 && (v[1] & 0x0F) != 0) return std::nullopt;
    if (pad == 1 && (v[2] & 0x03) != 0) return std::nullopt;
    out += static_cast<char>((triple >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((triple >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(triple & 0xFF);
  }
  return out;
}

bool RgbaImage::has_transparency() const {
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (static_cast<unsigned char>(pixels[i]) != 255) return true;
  }
  return false;
}

Result<RgbaImage> decode_image(std::string_view bytes) {
  const auto starts = [&](std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return decode_png(bytes);
  if (starts("\xFF\xD8\xFF")) return decode_jpeg(bytes);
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP")
    return decode_webp(bytes);
  return fail(AppError::pdf(bytes.empty() ? "no image data" : "unknown image format"));
}

QPDFObjectHandle add_image_xobject(QPDF& pdf, const RgbaImage& image, bool with_mask) {
  const std::size_t n = std::size_t{image.width} * image.height;
  std::string rgb(n * 3, '\0');
  std::string alpha;
  const bool masked = with_mask && image.has_transparency();
  if (masked) alpha.assign(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(&rgb[i * 3], &image.pixels[i * 4], 3);
    if (masked) alpha[i] = image.pixels[i * 4 + 3];
  }
  const auto dict = [&](const char* space) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return d;
  };
  QPDFObjectHandle mask;
  if (masked) {
    mask = QPDFObjectHandle::newStream(&pdf, std::move(alpha));
    QPDFObjectHandle d = dict("/DeviceGray");
    for (const std::string& key : d.getKeys()) mask.getDict().replaceKey(key, d.getKey(key));
  }
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::move(rgb));
  QPDFObjectHandle d = dict("/DeviceRGB");
  for (const std::string& key : d.getKeys()) stream.getDict().replaceKey(key, d.getKey(key));
  if (masked) stream.getDict().replaceKey("/SMask", mask);
  return stream;
}

}  // namespace quiva
