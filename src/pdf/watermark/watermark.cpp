#include "pdf/watermark/watermark.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "core/path_policy.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"
#include "pdf/content/images.h"
#include "pdf/content/output.h"
#include "pdf/content/overlay.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/resources.h"
#include "pdf/objects/qpdf_util.h"

namespace quiva {

namespace {

bool utf8_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// A suffix that no earlier run used: the resource names of one run stay its own.
std::string run_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string out;
  for (int i = 0; i < 12; ++i) out += "0123456789abcdef"[digit(device)];
  return out;
}

struct Anchor {
  float fx = 0.5f;
  float fy = 0.5f;
};

Anchor anchor_of(std::string_view position) {
  if (position == "top-left") return {0.15f, 0.85f};
  if (position == "top-right") return {0.85f, 0.85f};
  if (position == "bottom-left") return {0.15f, 0.15f};
  if (position == "bottom-right") return {0.85f, 0.15f};
  return {};
}

// The page as displayed; a page whose boxes or rotation cannot be read is taken as an upright
// 595 x 842 page.
PageGeometry geometry_or_default(QPDFObjectHandle page) {
  auto g = page_display_geometry(page);
  if (g) return *g;
  return PageGeometry{595, 842, {1, 0, 0, 1, 0, 0}};
}

struct Names {
  std::string gs, font, image;
};

// The stamp of one page, in its displayed coordinates (the first "cm").
std::vector<ContentOp> stamp_ops(const WatermarkRequest& r, const PageGeometry& g,
                                 const Names& names, const std::optional<RgbaImage>& image,
                                 const std::array<float, 3>& rgb, const std::string& text_bytes,
                                 std::size_t utf8_length) {
  const Anchor a = anchor_of(r.position);
  const float ax = g.width * a.fx;
  const float ay = g.height * a.fy;
  std::vector<ContentOp> ops;
  ops.push_back(op_plain("q"));
  const auto& m = g.matrix;
  ops.push_back(op_reals("cm", {m[0], m[1], m[2], m[3], m[4], m[5]}));
  ops.push_back({"gs", {name_operand(names.gs)}});
  if (image) {
    const float u = r.scale.value_or(0.5f);
    const auto w = static_cast<float>(image->width);
    const auto h = static_cast<float>(image->height);
    ops.push_back(op_reals("cm", {w * u, 0, 0, h * u, ax - w * u * 0.5f, ay - h * u * 0.5f}));
    ops.push_back({"Do", {name_operand(names.image)}});
  } else {
    const std::string family = r.font_family.value_or("Helvetica");
    const float k = family.find("Courier") != std::string::npos ? 0.6f
                    : family.find("Times") != std::string::npos ? 0.48f
                                                                : 0.52f;
    const float s = r.font_size;
    const float hw = 0.5f * k * static_cast<float>(utf8_length) * s;
    const float hh = 0.5f * s;
    const double theta = static_cast<double>(r.rotation) * 0.017453292519943295;
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    ops.push_back(op_reals("rg", {rgb[0], rgb[1], rgb[2]}));
    ops.push_back(op_plain("BT"));
    ops.push_back({"Tf", {name_operand(names.font), real_operand(s)}});
    ops.push_back({"Tr", {integer_operand(0)}});
    ops.push_back(
        op_reals("Tm", {static_cast<float>(c), static_cast<float>(sn), static_cast<float>(-sn),
                        static_cast<float>(c), static_cast<float>(ax - hw * c + hh * sn),
                        static_cast<float>(ay - hw * sn - hh * c)}));
    ops.push_back({"Tj", {string_operand(text_bytes)}});
    ops.push_back(op_plain("ET"));
  }
  ops.push_back(op_plain("Q"));
  return ops;
}

QPDFObjectHandle one_entry(const std::string& name, QPDFObjectHandle value) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/" + name, value);
  return d;
}

bool is_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string range_text(float value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return buf;
}

// The values the watermark dialog can send: size 12 to 120 points, opacity 10 % to 100 %, a
// text turned by -90 to 90 degrees and a picture by -180 to 180, a picture scaled 10 % to 200 %,
// a colour #rrggbb. Anything else is refused before the file is read. Dialog steps land on the
// single-precision neighbours of the limits, which count as inside.
Result<void> check_values(const WatermarkRequest& r) {
  struct Range {
    const char* key;
    const char* what;
    float value, low, high;
  };
  const bool picture = r.watermark_image.has_value();
  const float turn = picture ? 180.0f : 90.0f;
  const Range ranges[] = {
      {"fontSize", "la dimensione del testo", r.font_size, 12, 120},
      {"opacity", "l'opacità", r.opacity, 0.1f, 1},
      {"rotation", "la rotazione", r.rotation, -turn, turn},
      {"scale", "la scala", r.scale.value_or(0.5f), 0.1f, 2},
  };
  for (const Range& range : ranges) {
    if (!std::isfinite(range.value))
      return fail(AppError::pdf(std::string("Valore non valido per la filigrana: ") + range.key +
                                " non è un numero finito"));
    const float slack = 1e-6f * std::max(1.0f, std::fabs(range.high));
    if (range.value < range.low - slack || range.value > range.high + slack)
      return fail(AppError::pdf(std::string("Valore non valido per la filigrana: ") + range.key +
                                " " + range_text(range.value) + " fuori intervallo (" + range.what +
                                " va da " + range_text(range.low) + " a " + range_text(range.high) +
                                ")"));
  }
  if (!is_hex_colour(r.color))
    return fail(AppError::pdf("Valore non valido per la filigrana: color \"" + r.color +
                              "\" non è un colore nella forma #rrggbb"));
  return {};
}

}  // namespace

std::array<float, 3> parse_watermark_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = i * 2;
    int value = 0x88;
    if (at + 2 <= text.size() && utf8_boundary(text, at) && utf8_boundary(text, at + 2)) {
      const std::string_view pair = text.substr(at, 2);
      value = parse_hex_pair(pair);
      if (value < 0) value = 128;
    }
    out[i] = static_cast<float>(value) / 255.0f;
  }
  return out;
}

Result<void> watermark_document(WatermarkRequest request) {
  auto input = check_read_path(request.path);
  if (!input) return fail(input.error());
  auto output = check_write_path(request.output_path);
  if (!output) return fail(output.error());

  const std::string text = request.watermark_text.value_or("");
  if (!request.watermark_image && text.empty())
    return fail(pdf_error("no_text_or_image", "Nessun testo o immagine forniti"));
  if (auto valid = check_values(request); !valid) return valid;

  auto loaded = qpdf_load_file(*input);
  if (!loaded) return fail(loaded.error());
  QPDF& pdf = **loaded;

  const std::array<float, 3> rgb = parse_watermark_color(request.color);
  const std::string suffix = run_suffix();
  const Names names{"QuivaWmGs" + suffix, "QuivaWmF" + suffix, "QuivaWmImg" + suffix};

  // Decoded before any object is added, so that a bad picture adds nothing.
  std::optional<RgbaImage> image;
  if (request.watermark_image) {
    auto bytes = decode_base64_strict(*request.watermark_image);
    if (!bytes) return fail(AppError::pdf("Decodifica immagine fallita: Base64 non valido"));
    auto decoded = decode_image(*bytes);
    if (!decoded) return fail(AppError::pdf("Immagine non valida: " + decoded.error().message()));
    if (decoded->width == 0 || decoded->height == 0)
      return fail(AppError::pdf("Immagine non valida: immagine vuota"));
    image = std::move(*decoded);
  }

  auto stamped = qpdf_call([&]() -> Result<void> {
    QPDFObjectHandle gs = QPDFObjectHandle::newDictionary();
    gs.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    gs.replaceKey("/CA", real_operand(request.opacity));
    gs.replaceKey("/ca", real_operand(request.opacity));
    gs = pdf.makeIndirectObject(gs);

    QPDFObjectHandle fragment = QPDFObjectHandle::newDictionary();
    fragment.replaceKey("/ExtGState", one_entry(names.gs, gs));
    if (!text.empty()) {
      QPDFObjectHandle font = add_font_object(pdf, request.font_family.value_or("Helvetica"));
      fragment.replaceKey("/Font", one_entry(names.font, font));
    }
    if (image) {
      // The picture keeps its transparency as a soft mask.
      fragment.replaceKey("/XObject", one_entry(names.image, add_image_xobject(pdf, *image, true)));
    }

    const std::string text_bytes = encode_winansi_bytes(text);
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    // One q and one Q stream serve every page.
    std::optional<ContentWrap> wrap;
    if (!pages.empty()) wrap = new_content_wrap(pdf);
    for (QPDFObjectHandle page : pages) {
      const PageGeometry g = geometry_or_default(page);
      auto encoded =
          encode_content_ops(stamp_ops(request, g, names, image, rgb, text_bytes, text.size()));
      if (!encoded)
        return fail(AppError::pdf("Errore codifica contenuto: " + encoded.error().message()));
      const PageOverlay stamp{std::move(*encoded), fragment};
      if (auto added = add_page_overlay(pdf, page, stamp, &*wrap); !added) return added;
    }
    return {};
  });
  if (!stamped) return stamped;

  compress_unfiltered_streams(pdf);
  if (auto saved = save_document_via_temp_file(*output, pdf); !saved)
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error().message()));
  return {};
}

Result<void> add_watermark(std::string_view path, std::string_view output_path,
                           std::optional<std::string> watermark_text,
                           std::optional<std::string> watermark_image, float font_size,
                           float opacity, float rotation, std::string_view color,
                           std::string_view position, std::optional<std::string> font_family,
                           std::optional<float> scale) {
  WatermarkRequest request;
  request.path = std::string(path);
  request.output_path = std::string(output_path);
  request.watermark_text = std::move(watermark_text);
  request.watermark_image = std::move(watermark_image);
  request.font_size = font_size;
  request.opacity = opacity;
  request.rotation = rotation;
  request.color = std::string(color);
  request.position = std::string(position);
  request.font_family = std::move(font_family);
  request.scale = scale;
  return watermark_document(std::move(request));
}

}  // namespace quiva
