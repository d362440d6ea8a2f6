// The redaction of one page, shared by the redaction command and the flattening of "redact"
// annotations: what lies under the areas is taken out of the file, before anything is painted.
#pragma once

#include <cstddef>
#include <vector>

#include "pdf/content/page_geometry.h"
#include "pdf/content/redact/text_runs.h"
#include "pdf/content/redact/xobject_redaction.h"
#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// An area given as fractions of the displayed page (origin top left, y downwards) in the page's
// user space: the bounding box of its four corners carried by the page matrix. A NaN
// coordinate is passed over where another corner is a number.
AreaRect displayed_area(const PageGeometry& geometry, double x, double y, double width,
                        double height);

struct PageRedaction {
  std::size_t text_operations = 0;  // text-showing operations rewritten
  XObjectRedactionStats xobjects;
  std::size_t annotations = 0;  // annotations removed
  bool content_replaced = false;
};

// Removes from `page` what lies under `areas`: the text, glyph by glyph (the page's font
// widths), the image pixels, inline images and form content (xobject_redaction.h), the
// annotations whose rectangle meets an area (with their pop-ups, replies and form fields) and
// the page's thumbnail. The page gets its own resource dictionary; when its content changed,
// /Contents becomes one new stream. Objects left unreferenced are dropped by the save. Errors
// (AppError::pdf): "Analisi contenuto pagina per redazione fallita: " + cause, the resources'
// errors, "Redazione di testo nei motivi PDF non supportata; nessun file salvato" for a page
// that paints with a tiling pattern whose cell shows text, the form errors of
// redact_page_xobjects, "Codifica contenuto redatto fallita: " + cause.
[[nodiscard]] Result<PageRedaction> redact_page_content(QPDF& pdf, QPDFObjectHandle page,
                                                        const std::vector<AreaRect>& areas);

// The page's content streams in /Contents order (a single stream or the streams of an array).
std::vector<QPDFObjectHandle> page_content_streams(QPDFObjectHandle page);

}  // namespace quiva
