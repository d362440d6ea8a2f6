// Text and image watermarks stamped on every page of a document.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva {

// What to stamp. The batch operation fills one of these itself (no image, no font family, no
// scale).
struct WatermarkRequest {
  std::string path;
  std::string output_path;
  std::optional<std::string> watermark_text;   // absent counts as empty
  std::optional<std::string> watermark_image;  // Base64 of a PNG, JPEG or WebP file
  float font_size = 48;                        // points
  float opacity = 0.3f;                        // alpha of stroke and fill, 0.1 to 1
  float rotation = 0;                          // degrees counter-clockwise, text only
  std::string color = "#888888";               // #rrggbb
  std::string position = "center";         // "top-left", "top-right", "bottom-left", "bottom-right"
  std::optional<std::string> font_family;  // "Helvetica" when absent
  std::optional<float> scale;              // image scale, 0.5 when absent
};

// Stamps the text, or the image when one is given (the text is then not drawn), on every page,
// above the existing content, and writes the result to the output path (which may be the input)
// through a temporary file. The anchor is a fraction of the page as displayed (crop box and
// rotation applied, boxes inherited through the page tree): its corners at 15 % and 85 %, or its
// centre. Every run names its resources anew, so a second watermark leaves the first as it was.
//
// Errors: the path checks' own; pdf_error("no_text_or_image", "Nessun testo o immagine
// forniti"); "Valore non valido per la filigrana: ..." for a number that is not finite or lies
// outside what the watermark dialog offers (size 12-120, opacity 0.1-1, rotation -90-90 for a
// text and -180-180 for a picture, scale 0.1-2) and for a colour not of the form #rrggbb;
// QPDF's message when the input cannot be read; "Decodifica immagine fallita: ...", "Immagine
// non valida: ..." (unknown format, damaged data, more pixels than the cap); "Errore codifica
// contenuto: ..."; "Salvataggio fallito: ...". Nothing is written on failure.
[[nodiscard]] Result<void> watermark_document(WatermarkRequest request);

// The command add_watermark: its arguments in key order.
[[nodiscard]] Result<void> add_watermark(std::string_view path, std::string_view output_path,
                                         std::optional<std::string> watermark_text,
                                         std::optional<std::string> watermark_image,
                                         float font_size, float opacity, float rotation,
                                         std::string_view color, std::string_view position,
                                         std::optional<std::string> font_family,
                                         std::optional<float> scale);

// The watermark's colour: leading '#' removed, pairs at bytes 0-1, 2-3, 4-5; a missing pair
// reads as "88", one that does not parse as 128.
std::array<float, 3> parse_watermark_color(std::string_view text);

}  // namespace quiva
