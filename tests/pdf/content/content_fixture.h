// Shared by the content toolkit's tests and the features that draw on pages: documents from
// text (support/pdf_builder.h) loaded into QPDF, pictures encoded in memory, and readers of
// drawn results through the poppler tools.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <jpeglib.h>
#include <spng.h>
#include <webp/encode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/objects/qpdf_util.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva::content_test {

using testing_support::have_tool;
using testing_support::quote;
using testing_support::run_shell;
using testing_support::ScratchDir;
using testing_support::Stderr;

// The document keeps its own copy of the bytes.
inline std::shared_ptr<QPDF> load_bytes(const std::string& bytes) {
  auto pdf = qpdf_load_memory(bytes, "fixture.pdf");
  if (!pdf) throw std::runtime_error(pdf.error().message());
  return *pdf;
}

inline std::shared_ptr<QPDF> load_path(const std::string& path) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

// A document whose objects are the bodies given (numbered from 1; 1 is the catalog).
inline std::shared_ptr<QPDF> load_objects(const std::vector<std::string>& objects) {
  return load_bytes(testing_support::pdf_from_objects(objects));
}

// Page i (0-based) of the document.
inline QPDFObjectHandle page_at(QPDF& pdf, std::size_t i) { return pdf.getAllPages().at(i); }

// RGBA pixels of one colour.
inline std::string solid_rgba(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b, std::uint8_t a = 255) {
  std::string px;
  px.reserve(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    px += static_cast<char>(r);
    px += static_cast<char>(g);
    px += static_cast<char>(b);
    px += static_cast<char>(a);
  }
  return px;
}

inline std::string png_bytes(std::uint32_t w, std::uint32_t h, const std::string& rgba) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  int err = 0;
  void* data = spng_get_png_buffer(ctx, &size, &err);
  std::string out(static_cast<const char*>(data), size);
  std::free(data);
  spng_ctx_free(ctx);
  return out;
}

inline std::string jpeg_bytes(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t{w} * 3);
  for (std::uint32_t x = 0; x < w; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  while (info.next_scanline < h) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

inline std::string webp_bytes(std::uint32_t w, std::uint32_t h, const std::string& rgba) {
  uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(reinterpret_cast<const uint8_t*>(rgba.data()), static_cast<int>(w),
                             static_cast<int>(h), static_cast<int>(w * 4), &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

inline std::string base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
                       (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       unsigned(static_cast<unsigned char>(bytes[i + 2]));
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += a[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned(static_cast<unsigned char>(bytes[i])) << 16) |
                       (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Passes `qpdf --check` (warnings count as failures) when the qpdf program is installed.
inline void expect_qpdf_check(const std::string& path) {
  if (!have_tool("qpdf")) return;
  const auto r = run_shell("qpdf --check " + quote(path), {.stderr_to = Stderr::kMerged});
  EXPECT_TRUE(r.ok()) << "qpdf --check " << path << ":\n" << r.output;
}

// The text of the whole document as pdftotext reads it; nullopt without the tool.
inline std::optional<std::string> pdf_text(const std::string& path) {
  if (!have_tool("pdftotext")) return std::nullopt;
  return run_shell("pdftotext " + quote(path) + " -", {.stderr_to = Stderr::kDiscarded}).output;
}

// One page (its crop box) rendered by pdftoppm at `dpi` (72: one pixel per point) as a PPM
// picture.
struct Raster {
  int width = 0;
  int height = 0;
  std::string rgb;

  // The pixel at (x, y) from the top left, as 0xRRGGBB; -1 outside.
  long at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (long(static_cast<unsigned char>(rgb[i])) << 16) |
           (long(static_cast<unsigned char>(rgb[i + 1])) << 8) |
           long(static_cast<unsigned char>(rgb[i + 2]));
  }
};

inline std::optional<Raster> render(const std::string& path, int page = 1, int dpi = 72) {
  if (!have_tool("pdftoppm")) return std::nullopt;
  const std::string n = std::to_string(page);
  const auto r = run_shell(
      "pdftoppm -cropbox -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " " + quote(path),
      {.stderr_to = Stderr::kDiscarded});
  const std::string& ppm = r.output;
  // "P6\n<w> <h>\n255\n" then the pixels.
  Raster out;
  int maxval = 0;
  int consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &consumed) != 3)
    return std::nullopt;
  out.rgb = ppm.substr(static_cast<std::size_t>(consumed) + 1);
  if (out.rgb.size() < static_cast<std::size_t>(out.width) * out.height * 3) return std::nullopt;
  return out;
}

// Whether a pixel is near the colour (each channel within `tolerance`).
inline bool near_colour(long pixel, long colour, int tolerance = 40) {
  if (pixel < 0) return false;
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

}  // namespace quiva::content_test
