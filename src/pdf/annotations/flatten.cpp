#include "pdf/annotations/flatten.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "core/logging.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/annotations/drawing.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"
#include "pdf/content/images.h"
#include "pdf/content/output.h"
#include "pdf/content/overlay.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/redact/page_redaction.h"
#include "pdf/content/resources.h"
#include "pdf/engine/loader.h"

namespace quiva {

namespace {

constexpr const char* kUnsupportedText =
    "Il font PDF non supporta alcuni caratteri del testo; nessun file salvato";

// The 32 hexadecimal digits of a random version-4 UUID.
std::string random_uuid_hex() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> byte(0, 255);
  unsigned char b[16];
  for (unsigned char& x : b) x = static_cast<unsigned char>(byte(device));
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  for (unsigned char x : b) {
    out += "0123456789abcdef"[x >> 4];
    out += "0123456789abcdef"[x & 15];
  }
  return out;
}

bool is_control(char32_t c) {
  return (c < 32 && c != 9 && c != 10 && c != 13) || (c >= 127 && c <= 159);
}

Result<void> check_texts(const std::vector<FlattenAnnotation>& annotations) {
  for (const FlattenAnnotation& a : annotations) {
    if (a.type != "text" && a.type != "sticky-note") continue;
    const std::u32string cps = utf8_code_points(a.text.value_or(""));
    for (char32_t c : cps) {
      if (!has_winansi_byte(c) || is_control(c)) return fail(AppError::pdf(kUnsupportedText));
    }
    if (a.type == "sticky-note" && cps.size() > 120)
      return fail(
          AppError::pdf("La nota supera i 120 caratteri salvabili; abbreviala prima di salvare"));
  }
  return {};
}

// Numbers that would reach the content are finite; the JSON reader cannot give anything else,
// but a caller in the process could.
Result<void> check_numbers(const std::vector<FlattenAnnotation>& annotations) {
  for (const FlattenAnnotation& a : annotations) {
    bool ok = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.width) &&
              std::isfinite(a.height) && std::isfinite(a.opacity);
    for (const auto& v : {a.stroke_width, a.font_size, a.fill_opacity, a.stroke_opacity})
      ok = ok && (!v || std::isfinite(*v));
    if (a.points)
      for (const auto& p : *a.points) ok = ok && std::isfinite(p[0]) && std::isfinite(p[1]);
    if (!ok) return fail(AppError::pdf("Annotazione con valori numerici non validi"));
  }
  return {};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

QPDFObjectHandle name(const std::string& n) { return QPDFObjectHandle::newName("/" + n); }

}  // namespace

Result<SignatureImage> embed_signature_image(QPDF& pdf,
                                             const std::optional<std::string>& signature_data) {
  if (!signature_data || trim_white_space(*signature_data).empty())
    return fail(AppError::pdf("Immagine della firma mancante"));
  std::string_view value = *signature_data;
  std::string_view text = value;
  if (value.find(',') != std::string_view::npos && value.substr(0, 5) == "data:") {
    const std::size_t first = value.find(',');
    const std::size_t second = value.find(',', first + 1);
    text = value.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  }
  text = trim_white_space(text);
  auto bytes = decode_base64_strict(text);
  if (!bytes) return fail(AppError::pdf("Immagine della firma non valida: base64"));
  auto image = decode_image(*bytes);
  if (!image) {
    if (image.error().message().rfind("image too large", 0) == 0)
      return fail(AppError::pdf("Immagine della firma troppo grande: " + image.error().message()));
    return fail(AppError::pdf("Immagine della firma non valida"));
  }
  if (image->width == 0 || image->height == 0)
    return fail(AppError::pdf("Immagine della firma vuota"));
  return qpdf_call([&]() -> Result<SignatureImage> {
    return SignatureImage{add_image_xobject(pdf, *image, true), image->width, image->height};
  });
}

Result<void> flatten_document_annotations(std::string_view path,
                                          const std::vector<FlattenAnnotation>& annotations,
                                          const std::optional<std::string>& output_path) {
  std::string input;
  std::string output;
  if (!output_path) {
    auto checked = check_write_path(path);
    if (!checked) return fail(checked.error());
    input = output = *checked;
  } else {
    auto in = check_read_path(path);
    if (!in) return fail(in.error());
    auto out = check_write_path(*output_path);
    if (!out) return fail(out.error());
    input = *in;
    output = *out;
  }

  if (annotations.empty()) {
    if (!output_path || input == output) return {};
    return save_via_temp_file(output, input);
  }
  if (auto ok = check_texts(annotations); !ok) return ok;
  if (auto ok = check_numbers(annotations); !ok) return ok;

  auto loaded = load_pdf_with_repair(input);
  if (!loaded) return fail(loaded.error());
  QPDF& pdf = **loaded;

  auto done = qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    for (const FlattenAnnotation& a : annotations) {
      if (a.page_index >= pages.size())
        return fail(AppError::pdf("Annotazione riferita a una pagina inesistente"));
    }
    const std::string prefix = "QuivaFlat" + random_uuid_hex();

    std::map<std::uint32_t, std::vector<const FlattenAnnotation*>> by_page;
    for (const FlattenAnnotation& a : annotations) by_page[a.page_index].push_back(&a);

    for (const auto& [index, list] : by_page) {
      QPDFObjectHandle page = pages[index];
      auto geometry = page_display_geometry(page);
      if (!geometry) return fail(geometry.error());

      // "redact" annotations: what lies under them leaves the file before their boxes are
      // drawn; the objects that held it are no longer referenced and are not saved.
      std::vector<AreaRect> rects;
      for (const FlattenAnnotation* a : list) {
        if (a->type == "redact")
          rects.push_back(displayed_area(*geometry, a->x, a->y, a->width, a->height));
      }
      if (!rects.empty()) {
        auto redacted = redact_page_content(pdf, page, rects);
        if (!redacted) return fail(redacted.error());
        log_target("quiva::annotations")
            .info("page {}: redacted {} text operations, {} images, {} annotations", index + 1,
                  redacted->text_operations,
                  redacted->xobjects.images_redacted + redacted->xobjects.images_replaced,
                  redacted->annotations);
      }

      std::vector<AnnotationSlots> slots(list.size());
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
      QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
      bool needs_resources = false;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const FlattenAnnotation& a = *list[i];
        const std::string n = std::to_string(i);
        if (a.type == "signature") {
          auto image = embed_signature_image(pdf, a.signature_data);
          if (!image) return fail(image.error());
          slots[i].image = prefix + "Sig" + n;
          slots[i].image_width = image->width;
          slots[i].image_height = image->height;
          images.replaceKey("/" + *slots[i].image, image->image);
          needs_resources = true;
        }
        const float o = clamp01(a.opacity);
        const float fill_alpha = a.fill_opacity ? clamp01(*a.fill_opacity) : o;
        const float stroke_alpha = a.stroke_opacity ? clamp01(*a.stroke_opacity) : o;
        if (std::fabs(fill_alpha - 1) >= 0.0001f || std::fabs(stroke_alpha - 1) >= 0.0001f) {
          QPDFObjectHandle gs = QPDFObjectHandle::newDictionary();
          gs.replaceKey("/Type", name("ExtGState"));
          gs.replaceKey("/ca", real_operand(fill_alpha));
          gs.replaceKey("/CA", real_operand(stroke_alpha));
          slots[i].opacity_state = prefix + "GS" + n;
          states.replaceKey("/" + *slots[i].opacity_state, pdf.makeIndirectObject(gs));
          needs_resources = true;
        }
        if (a.type == "text" || a.type == "sticky-note" || a.type == "signature") {
          slots[i].font = prefix + "F" + n;
          const char* standard =
              standard_font_name(a.font_family, a.bold.value_or(false), a.italic.value_or(false));
          fonts.replaceKey("/" + *slots[i].font, add_font_object(pdf, standard));
          needs_resources = true;
        }
      }
      PageOverlay overlay;
      if (needs_resources) {
        overlay.resources = QPDFObjectHandle::newDictionary();
        if (!fonts.getKeys().empty()) overlay.resources.replaceKey("/Font", fonts);
        if (!images.getKeys().empty()) overlay.resources.replaceKey("/XObject", images);
        if (!states.getKeys().empty()) overlay.resources.replaceKey("/ExtGState", states);
      }

      std::vector<ContentOp> ops;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto drawn = build_annotation_ops(ops, *geometry, *list[i], slots[i]); !drawn)
          return drawn;
      }
      auto encoded = encode_content_ops(ops);
      if (!encoded) return fail(encoded.error());
      overlay.content = std::move(*encoded);
      if (auto added = add_page_overlay(pdf, page, overlay); !added) return added;
    }
    return {};
  });
  if (!done) return done;
  return save_document_via_temp_file(output, pdf);
}

}  // namespace quiva
