// Redaction of what a page draws besides its own text: image XObjects (their pixels under the
// areas, through image_redaction.h), inline images under the areas (removed from the content)
// and form XObjects (walked, recursively, with their own images and forms).
//
// An image or form that is about to change is first copied for the page, and the page's (or the
// enclosing form copy's) resources are pointed at the copy, so that the same object drawn on
// other pages stays as it was. A form under an area that shows text is refused; a form too deep
// or with unreadable content is blanked (its copy draws nothing).
#pragma once

#include <cstddef>
#include <vector>

#include "pdf/content/content_stream.h"
#include "pdf/content/redact/text_runs.h"
#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// What one page's pass changed.
struct XObjectRedactionStats {
  std::size_t images_redacted = 0;  // pixels zeroed under the areas
  std::size_t images_replaced = 0;  // could not be decoded safely: one black pixel now
  std::size_t forms_walked = 0;
  std::size_t forms_blanked = 0;
  std::size_t inline_images = 0;  // removed from the content
};

// Deals with the images and forms that `ops` (the page's content, changed in place: inline
// images under an area are removed) draws under `areas`. `resources` is the page's own direct
// resource dictionary (materialize_page_resources, stored on the page); entries of its /XObject
// are pointed at the page's copies. Returns the number of inline images removed. Errors
// (AppError::pdf): "Redazione di testo nei moduli PDF non supportata; nessun file salvato",
// "Codifica contenuto del modulo redatto fallita: " + the encoder's cause.
[[nodiscard]] Result<std::size_t> redact_page_xobjects(QPDF& pdf, QPDFObjectHandle resources,
                                                       std::vector<ContentOp>& ops,
                                                       const std::vector<AreaRect>& areas,
                                                       XObjectRedactionStats* stats = nullptr);

}  // namespace quiva
