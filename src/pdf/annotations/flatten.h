// Baking the viewer's annotations into the page content.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/annotations/annotation.h"
#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include "core/app_error.h"

namespace quiva {

// Draws every annotation into its page's content, so that it becomes ordinary page graphics,
// and writes the document to `output_path` (absent: `path` itself) through a temporary file.
// Each page that has annotations gets the stream of their operations after its old content,
// which is wrapped in q ... Q; new resources are named with a prefix new on every call.
//
// An empty list loads nothing: without an output, or with one equal to `path`, nothing is
// written; otherwise the file is copied. Errors (AppError::pdf), all before anything is
// written: the path checks'; "Il font PDF non supporta alcuni caratteri del testo; nessun file
// salvato"; "La nota supera i 120 caratteri salvabili; abbreviala prima di salvare"; the
// loader's; "Annotazione riferita a una pagina inesistente"; the page geometry's; the
// redaction's (content/page_redaction.h) for "redact" annotations, whose text, image pixels,
// form content and meeting annotations leave the file first; the signature picture's ("Immagine
// della firma mancante", "... non valida: base64", "... non valida", "... vuota", "... troppo
// grande"); the text-height check; the encoder's or the save's cause.
[[nodiscard]] Result<void> flatten_document_annotations(
    std::string_view path, const std::vector<FlattenAnnotation>& annotations,
    const std::optional<std::string>& output_path);

// The signature picture of an annotation as image objects: the RGB image (with a soft mask of
// its alpha when it has transparency). Returns the image stream and its size.
struct SignatureImage {
  QPDFObjectHandle image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
[[nodiscard]] Result<SignatureImage> embed_signature_image(
    QPDF& pdf, const std::optional<std::string>& signature_data);

}  // namespace quiva
