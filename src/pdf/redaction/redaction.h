// Redaction: the content under the user's areas is removed from the file, then the areas are
// painted over, optionally with a white label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "core/app_error.h"

namespace quiva {

// One area. Positions are fractions of the displayed page (crop box and rotation applied),
// origin at its top left, y downwards. Keys in this order (the order of the positional form).
struct RedactionArea {
  std::uint64_t page = 0;  // 0-based
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string color;  // "#rrggbb", the paint of the area
  std::optional<std::string> label;
};

// Reads the `redactions` argument: a JSON array of records, each an object with the keys above
// (others ignored) or an array of the 7 values in order (null for an absent label). Refusals
// as read_flatten_annotations words them.
[[nodiscard]] tl::expected<std::vector<RedactionArea>, std::string> read_redaction_areas(
    const nlohmann::json& value);

// What a redaction did, with one line in Italian per thing done on a page.
struct RedactionReport {
  std::uint64_t pages = 0;  // pages with at least one area
  std::uint64_t text_operations = 0;
  std::uint64_t images_redacted = 0;
  std::uint64_t images_replaced = 0;
  std::uint64_t inline_images_removed = 0;
  std::uint64_t forms_redacted = 0;
  std::uint64_t annotations_removed = 0;
  std::vector<std::string> log;
};

void to_json(nlohmann::ordered_json& out, const RedactionReport& report);

// The command body: the path checks (read for `path`, write for `output_path`), then
// redact_document.
[[nodiscard]] Result<RedactionReport> apply_redactions(std::string_view path,
                                                       std::string_view output_path,
                                                       const std::vector<RedactionArea>& areas);

// Removes what lies under every area (text glyph by glyph, image pixels, inline images, form
// content, annotations meeting the area), has the engine read the redacted pages back
// (leftover_text.h), paints the areas over the page's old content (kept inside q ... Q) and
// writes the document to `output` through a temporary file; objects left unreferenced are not
// written. Without areas nothing is parsed: a different output gets a
// byte-for-byte copy. Areas on a page that does not exist are ignored (the log says so).
// Errors (AppError::pdf): "Caricamento fallito: " + cause; the page geometry's; "Analisi
// contenuto pagina per redazione fallita: " + cause; "Redazione di testo nei moduli PDF non
// supportata; nessun file salvato"; "Codifica contenuto redatto fallita: " + cause;
// "Redazione incompleta: testo ancora presente sotto l'area N della pagina P; nessun file
// salvato" (N counts the page's areas from 1 in input order, P the pages from 1) when the
// engine still reads a character under an area; "Verifica della redazione fallita: " + cause
// + "; nessun file salvato" when it cannot read the pages back, pdfium_unavailable() without
// it; "Salvataggio fallito: " + cause. The copy's failure is AppError::io.
[[nodiscard]] Result<RedactionReport> redact_document(const std::string& input,
                                                      const std::string& output,
                                                      const std::vector<RedactionArea>& areas);

}  // namespace quiva
