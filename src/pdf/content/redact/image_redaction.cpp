#include "pdf/content/redact/image_redaction.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <qpdf/Buffer.hh>

#include "pdf/content/images.h"
#include "pdf/content/jpeg_errors.h"
#include "pdf/content/output.h"

namespace quiva {

namespace {

// The largest decoded sample data the raw path works on; a larger image is replaced whole.
constexpr std::uint64_t kMaxRawBytes = std::uint64_t{1} << 30;

std::uint32_t saturate_u32(float v) {
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::optional<double> number_of(QPDFObjectHandle o) {
  if (o.isInteger()) return static_cast<double>(o.getIntValue());
  if (o.isReal()) return o.getNumericValue();
  return std::nullopt;
}

// The names of /Filter (one name or an array of names); nullopt when it is absent or not
// readable as names.
std::optional<std::vector<std::string>> filter_names(QPDFObjectHandle dict) {
  QPDFObjectHandle f = dict.getKey("/Filter");
  if (f.isName()) return std::vector<std::string>{f.getName()};
  if (!f.isArray()) return std::nullopt;
  std::vector<std::string> out;
  for (QPDFObjectHandle item : f.getArrayAsVector()) {
    if (!item.isName()) return std::nullopt;
    out.push_back(item.getName());
  }
  return out;
}

// ---- JPEG through libjpeg-turbo -------------------------------------------------------------

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;  // 1 grey, 3 RGB
  std::vector<unsigned char> data;
};

// Decodes into 8-bit grey or RGB (CMYK and YCCK converted; Adobe's inverted CMYK understood).
// No object with a destructor is created between setjmp and a longjmp out of the library.
Result<Pixels> decode_jpeg_pixels(std::string_view bytes) {
  jpeg_decompress_struct info{};
  jpeg::JpegError err{};
  info.err = jpeg::install(err);
  Pixels out;
  std::vector<unsigned char> row;
  bool too_big = false;
  bool failed = false;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const std::uint64_t w = info.image_width, h = info.image_height;
    if (w == 0 || h == 0 || w * h > kMaxImagePixels) {
      too_big = true;
    } else {
      const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
      const bool grey = info.num_components == 1;
      info.out_color_space = cmyk ? JCS_CMYK : (grey ? JCS_GRAYSCALE : JCS_RGB);
      jpeg_start_decompress(&info);
      out.width = info.output_width;
      out.height = info.output_height;
      out.components = grey ? 1 : 3;
      const std::size_t in_stride = std::size_t{out.width} * info.output_components;
      const std::size_t out_stride = std::size_t{out.width} * out.components;
      out.data.assign(out_stride * out.height, 0);
      row.assign(in_stride, 0);
      const bool inverted = info.saw_Adobe_marker;
      while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&info, &p, 1);
        unsigned char* dst = out.data.data() + y * out_stride;
        if (!cmyk) {
          std::memcpy(dst, row.data(), out_stride);
          continue;
        }
        for (std::size_t x = 0; x < out.width; ++x) {
          unsigned c = row[x * 4], m = row[x * 4 + 1], yy = row[x * 4 + 2], k = row[x * 4 + 3];
          if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            yy = 255 - yy;
            k = 255 - k;
          }
          // Inverted values: 255 is no ink.
          dst[x * 3] = static_cast<unsigned char>(c * k / 255);
          dst[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
          dst[x * 3 + 2] = static_cast<unsigned char>(yy * k / 255);
        }
      }
      jpeg_finish_decompress(&info);
    }
  } else {
    failed = true;
  }
  const std::uint64_t w = info.image_width, h = info.image_height;
  jpeg_destroy_decompress(&info);
  if (failed) return fail(AppError::pdf(err.message));
  if (too_big)
    return fail(AppError::pdf("image too large: " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels"));
  return out;
}

// Baseline JPEG at kRedactedJpegQuality, every component at full resolution.
Result<std::string> encode_jpeg_pixels(const Pixels& px) {
  jpeg_compress_struct info{};
  jpeg::JpegError err{};
  info.err = jpeg::install(err);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool failed = false;
  if (setjmp(err.jump) == 0) {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = px.width;
    info.image_height = px.height;
    info.input_components = px.components;
    info.in_color_space = px.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kRedactedJpegQuality, TRUE);
    for (int i = 0; i < info.num_components; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t{px.width} * px.components;
    while (info.next_scanline < info.image_height) {
      JSAMPROW p = const_cast<unsigned char*>(px.data.data() + info.next_scanline * stride);
      jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
  } else {
    failed = true;
  }
  jpeg_destroy_compress(&info);
  std::string bytes;
  if (!failed && buffer) bytes.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  if (failed) return fail(AppError::pdf(err.message));
  return bytes;
}

ImageRedaction redact_jpeg_stream(QPDFObjectHandle stream, const Matrix& placement,
                                  const std::vector<AreaRect>& areas) {
  const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  const std::string_view bytes(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  auto redacted = redact_jpeg_samples(bytes, placement, areas);
  if (!redacted) {
    make_gray_image_xobject(stream);
    return ImageRedaction::Replaced;
  }
  if (!*redacted) return ImageRedaction::Untouched;
  const RedactedJpeg& j = **redacted;
  QPDFObjectHandle dict = stream.getDict();
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(j.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(j.height));
  dict.replaceKey("/ColorSpace",
                  QPDFObjectHandle::newName(j.colour ? "/DeviceRGB" : "/DeviceGray"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.removeKey("/Decode");
  stream.replaceStreamData(j.bytes, QPDFObjectHandle::newName("/DCTDecode"),
                           QPDFObjectHandle::newNull());
  return ImageRedaction::Redacted;
}

// Checked a * b.
std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// ceil(width * bits / 8), bytes of one row.
std::optional<std::uint64_t> row_bytes(std::uint32_t width, std::uint64_t bits_per_pixel) {
  auto b = mul(width, bits_per_pixel);
  if (!b) return std::nullopt;
  return *b / 8 + (*b % 8 != 0);
}

void deal_with_mask(QPDFObjectHandle image, const char* key, const Matrix& placement,
                    const std::vector<AreaRect>& areas, std::uint8_t depth,
                    const OwnCopy& own_copy) {
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle mask = dict.getKey(key);
  if (!mask.isIndirect()) return;  // a colour-key array or a direct value stays
  if (depth >= 2 || !mask.isStream()) {
    dict.removeKey(key);
    return;
  }
  QPDFObjectHandle own = own_copy ? own_copy(mask) : mask;
  if (own.getObjGen() != mask.getObjGen()) dict.replaceKey(key, own);
  if (redact_image_xobject(own, placement, areas, static_cast<std::uint8_t>(depth + 1), own_copy) !=
      ImageRedaction::Redacted)
    dict.removeKey(key);
}

}  // namespace

std::vector<PixelRect> area_pixel_rects(const Matrix& m, std::uint32_t width, std::uint32_t height,
                                        const std::vector<AreaRect>& areas) {
  std::vector<PixelRect> out;
  if (width == 0 || height == 0) return out;
  const float a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const float xs[4] = {e, a + e, c + e, a + c + e};
  const float ys[4] = {f, b + f, d + f, b + d + f};
  const float bx0 = *std::min_element(xs, xs + 4), bx1 = *std::max_element(xs, xs + 4);
  const float by0 = *std::min_element(ys, ys + 4), by1 = *std::max_element(ys, ys + 4);
  const float det = a * d - b * c;
  const bool degenerate = !(std::fabs(det) >= 1e-9f);
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  for (const AreaRect& r : areas) {
    const float lx = std::max(std::min(r.x0, r.x1) - 0.5f, bx0);
    const float ly = std::max(std::min(r.y0, r.y1) - 0.5f, by0);
    const float hx = std::min(std::max(r.x0, r.x1) + 0.5f, bx1);
    const float hy = std::min(std::max(r.y0, r.y1) + 0.5f, by1);
    if (!(lx < hx) || !(ly < hy)) continue;
    if (degenerate) {
      out.push_back({0, 0, width, height});
      continue;
    }
    const float ia = d / det, ic = -c / det, ie = (c * f - d * e) / det;
    const float ib = -b / det, id = a / det, iff = (b * e - a * f) / det;
    float umin = 0, umax = 0, vmin = 0, vmax = 0;
    bool first = true;
    for (float x : {lx, hx}) {
      for (float y : {ly, hy}) {
        const float u = ia * x + ic * y + ie;
        const float v = ib * x + id * y + iff;
        if (first) {
          umin = umax = u;
          vmin = vmax = v;
          first = false;
        } else {
          umin = std::min(umin, u);
          umax = std::max(umax, u);
          vmin = std::min(vmin, v);
          vmax = std::max(vmax, v);
        }
      }
    }
    umin = std::clamp(umin, 0.0f, 1.0f);
    umax = std::clamp(umax, 0.0f, 1.0f);
    vmin = std::clamp(vmin, 0.0f, 1.0f);
    vmax = std::clamp(vmax, 0.0f, 1.0f);
    PixelRect p;
    p.x0 = saturate_u32(std::floor(umin * W));
    p.x1 = std::min(width, saturate_u32(std::ceil(umax * W)));
    p.y0 = saturate_u32(std::floor((1 - vmax) * H));
    p.y1 = std::min(height, saturate_u32(std::ceil((1 - vmin) * H)));
    if (p.x0 >= p.x1 || p.y0 >= p.y1) continue;
    out.push_back(p);
  }
  return out;
}

void make_gray_image_xobject(QPDFObjectHandle stream) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  d.replaceKey("/Width", QPDFObjectHandle::newInteger(1));
  d.replaceKey("/Height", QPDFObjectHandle::newInteger(1));
  d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
  d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  stream.replaceDict(d);
  stream.replaceStreamData(std::string(1, '\0'), QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
}

Result<std::optional<RedactedJpeg>> redact_jpeg_samples(std::string_view jpeg,
                                                        const Matrix& placement,
                                                        const std::vector<AreaRect>& areas) {
  auto decoded = decode_jpeg_pixels(jpeg);
  if (!decoded) return fail(decoded.error());
  Pixels& px = *decoded;
  const auto rects = area_pixel_rects(placement, px.width, px.height, areas);
  if (rects.empty()) return std::optional<RedactedJpeg>();
  const std::size_t stride = std::size_t{px.width} * px.components;
  for (const PixelRect& r : rects) {
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
      unsigned char* row = px.data.data() + std::size_t{y} * stride;
      std::memset(row + std::size_t{r.x0} * px.components, 0,
                  std::size_t{r.x1 - r.x0} * px.components);
    }
  }
  auto encoded = encode_jpeg_pixels(px);
  if (!encoded) return fail(encoded.error());
  return std::optional<RedactedJpeg>(
      RedactedJpeg{std::move(*encoded), px.width, px.height, px.components == 3});
}

ImageRedaction redact_raw_samples(QPDFObjectHandle stream, std::uint32_t width,
                                  std::uint32_t height, const Matrix& placement,
                                  const std::vector<AreaRect>& areas) {
  const auto rects = area_pixel_rects(placement, width, height, areas);
  if (rects.empty()) return ImageRedaction::Untouched;
  const auto replaced = [&] {
    make_gray_image_xobject(stream);
    return ImageRedaction::Replaced;
  };
  QPDFObjectHandle dict = stream.getDict();
  std::uint64_t bits = 8;
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue())
    bits = 1;
  else if (dict.getKey("/BitsPerComponent").isInteger())
    bits = static_cast<std::uint64_t>(
        std::max<long long>(0, dict.getKey("/BitsPerComponent").getIntValue()));
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return replaced();
  // The smallest layout the data may have; far too large an image is not decoded at all.
  const auto smallest_row = row_bytes(width, bits);
  const auto smallest = smallest_row ? mul(*smallest_row, height) : std::nullopt;
  if (!smallest || *smallest > kMaxRawBytes) return replaced();

  std::string data;
  {
    auto decoded = qpdf_call([&]() -> Result<std::string> {
      const bool readable = filter_names(dict).has_value();
      std::shared_ptr<Buffer> buf =
          readable ? stream.getStreamData(qpdf_dl_generalized) : stream.getRawStreamData();
      return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    });
    if (!decoded) return replaced();
    data = std::move(*decoded);
  }

  std::uint64_t n = 0;
  std::uint64_t row = 0;
  for (std::uint64_t c = 1; c <= 4; ++c) {
    auto rb = row_bytes(width, bits * c);
    auto total = rb ? mul(*rb, height) : std::nullopt;
    if (total && *total == data.size()) {
      n = c;
      row = *rb;
      break;
    }
  }
  if (n == 0) return replaced();
  bool ambiguous = false;
  for (std::uint64_t c = n + 1; c <= 4; ++c) {
    auto rb = row_bytes(width, bits * c);
    if (rb && *rb == row) ambiguous = true;
  }
  const std::uint64_t bpp = bits * n;
  const std::uint64_t size = data.size();
  for (const PixelRect& r : rects) {
    for (std::uint64_t y = r.y0; y < r.y1; ++y) {
      const std::uint64_t start = y * row;  // y < height, so within the data
      if (start >= size) break;
      std::uint64_t from = 0;
      std::uint64_t to = row;
      if (!ambiguous) {
        from = std::min<std::uint64_t>(std::uint64_t{r.x0} * bpp / 8, row);
        to = std::min<std::uint64_t>((std::uint64_t{r.x1} * bpp + 7) / 8, row);
      }
      const std::uint64_t end = std::min(start + to, size);
      if (start + from < end)
        std::memset(data.data() + start + from, 0, static_cast<std::size_t>(end - start - from));
    }
  }
  auto stored = qpdf_call([&] { store_stream_data(stream, std::move(data)); });
  if (!stored) return replaced();
  return ImageRedaction::Redacted;
}

ImageRedaction redact_image_xobject(QPDFObjectHandle image, const Matrix& placement,
                                    const std::vector<AreaRect>& areas, std::uint8_t mask_depth,
                                    const OwnCopy& own_copy) {
  auto outcome = qpdf_call([&]() -> Result<ImageRedaction> {
    if (!image.isStream()) return ImageRedaction::Untouched;
    if (area_pixel_rects(placement, 1, 1, areas).empty()) return ImageRedaction::Untouched;
    QPDFObjectHandle dict = image.getDict();
    const auto replaced = [&] {
      make_gray_image_xobject(image);
      return ImageRedaction::Replaced;
    };
    const auto w = number_of(dict.getKey("/Width"));
    const auto h = number_of(dict.getKey("/Height"));
    if (!h || !w || *w < 1 || *h < 1) return replaced();
    const auto to_u32 = [](double v) {
      return v >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                               : static_cast<std::uint32_t>(v);
    };
    const std::uint32_t width = to_u32(*w), height = to_u32(*h);
    const auto filters = filter_names(dict);
    ImageRedaction result;
    if (filters && filters->size() == 1 && (*filters)[0] == "/DCTDecode") {
      result = redact_jpeg_stream(image, placement, areas);
    } else {
      QPDFObjectHandle parms = dict.getKey("/DecodeParms");
      if (parms.isDictionary() && parms.getKey("/Predictor").isInteger() &&
          parms.getKey("/Predictor").getIntValue() == 2)
        return replaced();
      if (filters) {
        for (const std::string& f : *filters) {
          if (f != "/FlateDecode" && f != "/ASCII85Decode" && f != "/LZWDecode") return replaced();
        }
      }
      result = redact_raw_samples(image, width, height, placement, areas);
    }
    if (result == ImageRedaction::Redacted) {
      deal_with_mask(image, "/SMask", placement, areas, mask_depth, own_copy);
      deal_with_mask(image, "/Mask", placement, areas, mask_depth, own_copy);
    }
    return result;
  });
  if (outcome) return *outcome;
  // QPDF refused something on the way: nothing of the image may stay.
  (void)qpdf_call([&] { make_gray_image_xobject(image); });
  return ImageRedaction::Replaced;
}

}  // namespace quiva
