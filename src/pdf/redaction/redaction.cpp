#include "pdf/redaction/redaction.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <utility>

#include "core/json_args.h"
#include "core/logging.h"
#include "core/path_policy.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"
#include "pdf/content/output.h"
#include "pdf/content/overlay.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/redact/page_redaction.h"
#include "pdf/content/resources.h"
#include "pdf/redaction/leftover_text.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

namespace quiva {

namespace {

using Refusal = tl::unexpected<std::string>;

constexpr std::string_view kKeys[7] = {"page", "x", "y", "width", "height", "color", "label"};
constexpr std::size_t kRequired = 6;

tl::expected<void, std::string> set_field(RedactionArea& a, std::size_t i,
                                          const nlohmann::json& v) {
  const auto set = [](auto& field, auto read_result) -> tl::expected<void, std::string> {
    if (!read_result) return Refusal(read_result.error());
    field = std::move(*read_result);
    return {};
  };
  switch (i) {
    case 0:
      return set(a.page, json_read::as_u64(v));
    case 1:
      return set(a.x, json_read::as_f64(v));
    case 2:
      return set(a.y, json_read::as_f64(v));
    case 3:
      return set(a.width, json_read::as_f64(v));
    case 4:
      return set(a.height, json_read::as_f64(v));
    case 5:
      return set(a.color, json_read::as_string(v));
    default:
      if (v.is_null()) {
        a.label.reset();
        return {};
      }
      return set(a.label, json_read::as_string(v));
  }
}

tl::expected<RedactionArea, std::string> read_one(const nlohmann::json& v) {
  return json_read::read_record<RedactionArea>(v, kKeys, kRequired, std::size(kKeys),
                                               "RedactionArea", set_field);
}

std::string random_hex() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> nibble(0, 15);
  std::string out;
  for (int i = 0; i < 32; ++i) out += "0123456789abcdef"[nibble(device)];
  return out;
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The width of Windows-1252 bytes in Helvetica, in ems.
double helvetica_width(std::string_view bytes) {
  const auto* widths = standard_font_widths("Helvetica");
  double sum = 0;
  for (unsigned char c : bytes) sum += (widths && c >= 32) ? (*widths)[c - 32] : 556;
  return sum / 1000;
}

// The overlay: the old content's state is closed by then (the caller wraps it in q ... Q).
// Boxes are drawn in the displayed page's space, carried by the page matrix.
std::string overlay_bytes(const PageGeometry& g, const std::vector<const RedactionArea*>& areas,
                          const std::string& font) {
  std::string out = "q\n";
  const auto& m = g.matrix;
  if (m != std::array<float, 6>{1, 0, 0, 1, 0, 0}) {
    for (float v : m) out += *format_real(v) + " ";
    out += "cm\n";
  }
  const double W = g.width, H = g.height;
  for (const RedactionArea* a : areas) {
    const double bx = a->x * W, by = (1 - a->y - a->height) * H;
    const double bw = a->width * W, bh = a->height * H;
    const auto rgb = parse_hex_color(a->color);
    out += fixed(rgb[0], 3) + " " + fixed(rgb[1], 3) + " " + fixed(rgb[2], 3) + " rg\n";
    out += fixed(bx, 2) + " " + fixed(by, 2) + " " + fixed(bw, 2) + " " + fixed(bh, 2) + " re\n";
    out += "f\n";
    if (!a->label || a->label->empty()) continue;
    const double s = std::max(std::min(bh * 0.6, 12.0), 4.0);
    const std::string bytes = encode_winansi_bytes(*a->label);
    const double tx = bw * 0.5 + bx - helvetica_width(bytes) * s * 0.5;
    const double ty = bh * 0.5 + by - s * 0.3;
    out += "BT\n1 1 1 rg\n/" + font + " " + fixed(s, 1) + " Tf\n";
    out += fixed(tx, 2) + " " + fixed(ty, 2) + " Td\n";
    out += "(" + encode_pdf_text_winansi(*a->label) + ") Tj\nET\n";
  }
  out += "Q\n";
  return out;
}

bool finite(const RedactionArea& a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.width) &&
         std::isfinite(a.height);
}

std::string page_line(std::uint64_t page, const std::string& what) {
  return "Pagina " + std::to_string(page + 1) + ": " + what;
}

// The document as it stands, written into memory with its streams as they are.
Result<std::string> written_bytes(QPDF& pdf) {
  return qpdf_call([&]() -> Result<std::string> {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  });
}

// Fails when the engine still reads text under one of the areas of the redacted document.
Result<void> check_nothing_left(QPDF& pdf, const std::vector<PageAreas>& pages) {
  if (pages.empty()) return {};
  auto bytes = written_bytes(pdf);
  if (!bytes)
    return fail(AppError::pdf("Verifica della redazione fallita: " + bytes.error().message() +
                              "; nessun file salvato"));
  auto left = find_text_left_under_areas(*bytes, pages);
  if (!left) {
    if (left.error().code() == pdfium_unavailable().code()) return fail(left.error());
    return fail(AppError::pdf("Verifica della redazione fallita: " + left.error().message() +
                              "; nessun file salvato"));
  }
  if (*left)
    return fail(AppError::pdf("Redazione incompleta: testo ancora presente sotto l'area " +
                              std::to_string((*left)->area + 1) + " della pagina " +
                              std::to_string((*left)->page + 1) + "; nessun file salvato"));
  return {};
}

}  // namespace

tl::expected<std::vector<RedactionArea>, std::string> read_redaction_areas(
    const nlohmann::json& value) {
  if (!value.is_array()) return Refusal(json_read::wrong_type(value, "a sequence"));
  std::vector<RedactionArea> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto a = read_one(item);
    if (!a) return Refusal(a.error());
    out.push_back(std::move(*a));
  }
  return out;
}

void to_json(nlohmann::ordered_json& out, const RedactionReport& r) {
  out = nlohmann::ordered_json{
      {"pages", r.pages},
      {"text_operations", r.text_operations},
      {"images_redacted", r.images_redacted},
      {"images_replaced", r.images_replaced},
      {"inline_images_removed", r.inline_images_removed},
      {"forms_redacted", r.forms_redacted},
      {"annotations_removed", r.annotations_removed},
      {"log", r.log},
  };
}

Result<RedactionReport> apply_redactions(std::string_view path, std::string_view output_path,
                                         const std::vector<RedactionArea>& areas) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  return redact_document(*input, *output, areas);
}

Result<RedactionReport> redact_document(const std::string& input, const std::string& output,
                                        const std::vector<RedactionArea>& areas) {
  RedactionReport report;
  if (areas.empty()) {
    if (input != output) {
      if (auto copied = save_via_temp_file(output, input); !copied)
        return fail(AppError::io(copied.error().message()));
    }
    return report;
  }
  for (const RedactionArea& a : areas) {
    if (!finite(a)) return fail(AppError::pdf("Area di redazione con valori numerici non validi"));
  }
  auto loaded = qpdf_load_file(input);
  if (!loaded) return fail(AppError::pdf("Caricamento fallito: " + loaded.error().message()));
  QPDF& pdf = **loaded;

  std::map<std::uint64_t, std::vector<const RedactionArea*>> by_page;
  for (const RedactionArea& a : areas) by_page[a.page].push_back(&a);
  std::vector<PageAreas> redacted_pages;  // what the engine checks afterwards
  std::map<std::uint64_t, PageGeometry> geometries;

  // First what lies under the areas leaves the file, page by page.
  auto done = qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    for (const auto& [index, list] : by_page) {
      if (index >= pages.size()) {
        report.log.push_back("Pagina " + std::to_string(index + 1) + " inesistente: " +
                             (list.size() == 1 ? std::string("1 area ignorata")
                                               : std::to_string(list.size()) + " aree ignorate"));
        continue;
      }
      QPDFObjectHandle page = pages[index];
      auto geometry = page_display_geometry(page);
      if (!geometry) return fail(geometry.error());
      std::vector<AreaRect> rects;
      rects.reserve(list.size());
      for (const RedactionArea* a : list)
        rects.push_back(displayed_area(*geometry, a->x, a->y, a->width, a->height));

      auto redacted = redact_page_content(pdf, page, rects);
      if (!redacted) return fail(redacted.error());
      redacted_pages.push_back({index, rects});
      geometries.emplace(index, *geometry);
      const PageRedaction& r = *redacted;
      ++report.pages;
      report.text_operations += r.text_operations;
      report.images_redacted += r.xobjects.images_redacted;
      report.images_replaced += r.xobjects.images_replaced;
      report.inline_images_removed += r.xobjects.inline_images;
      report.forms_redacted += r.xobjects.forms_walked + r.xobjects.forms_blanked;
      report.annotations_removed += r.annotations;
      const auto line = [&](std::size_t n, const char* one, const char* many) {
        if (n == 0) return;
        report.log.push_back(page_line(index, n == 1 ? one : std::to_string(n) + " " + many));
      };
      if (r.text_operations > 0)
        report.log.push_back(page_line(
            index, "testo rimosso sotto le aree (" +
                       (r.text_operations == 1
                            ? std::string("1 operazione di testo")
                            : std::to_string(r.text_operations) + " operazioni di testo") +
                       ")"));
      line(r.xobjects.images_redacted, "pixel di 1 immagine sotto le aree azzerati",
           "immagini con i pixel sotto le aree azzerati");
      line(r.xobjects.images_replaced,
           "1 immagine non decodificabile sostituita interamente da un riquadro nero",
           "immagini non decodificabili sostituite interamente da un riquadro nero");
      line(r.xobjects.inline_images, "1 immagine in linea sotto le aree rimossa",
           "immagini in linea sotto le aree rimosse");
      line(r.xobjects.forms_blanked, "1 modulo non analizzabile svuotato",
           "moduli non analizzabili svuotati");
      line(r.annotations, "1 annotazione sotto le aree rimossa",
           "annotazioni sotto le aree rimosse");
    }
    return {};
  });
  if (!done) return fail(done.error());

  // What the engine still reads under an area was not removed: nothing is saved then.
  if (auto checked = check_nothing_left(pdf, redacted_pages); !checked)
    return fail(checked.error());

  // Then the areas are painted over the old content.
  auto painted = qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    const std::string font = "QuivaRedact" + random_hex() + "F";
    for (const auto& [index, geometry] : geometries) {
      const std::vector<const RedactionArea*>& list = by_page[index];
      QPDFObjectHandle page = pages[index];

      // The label's font: our own Helvetica under a name new on every call.
      PageOverlay overlay{overlay_bytes(geometry, list, font), {}};
      bool labelled = false;
      for (const RedactionArea* a : list) labelled = labelled || (a->label && !a->label->empty());
      if (labelled) {
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/" + font, add_font_object(pdf, "Helvetica"));
        overlay.resources = QPDFObjectHandle::newDictionary();
        overlay.resources.replaceKey("/Font", fonts);
      }
      if (auto added = add_page_overlay(pdf, page, overlay); !added) return added;
    }
    return {};
  });
  if (!painted) return fail(painted.error());
  if (report.pages > 0)
    report.log.push_back(
        "Il contenuto sotto le aree (testo, pixel delle immagini, annotazioni) è stato rimosso "
        "dal file, non solo coperto");
  if (auto saved = save_document_via_temp_file(output, pdf); !saved)
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error().message()));
  log_target("quiva::redaction")
      .info("redacted {} pages: {} text operations, {} images, {} annotations", report.pages,
            report.text_operations, report.images_redacted + report.images_replaced,
            report.annotations_removed);
  return report;
}

}  // namespace quiva
