// The searchable text of a recognised page: the page rendered for recognition, and the words
// recognised on it written back onto the page as an invisible text layer.
//
// The layer is drawn in the standard Helvetica (not embedded, WinAnsiEncoding) in render mode
// 3 (neither filled nor stroked) under a font name of its own, each word stretched by its
// horizontal scaling to the width of its box, in the coordinates of the displayed page (crop
// box and rotation applied). The layer goes on through the paint-over primitive
// (content/overlay.h): the page's own content streams stay byte for byte as they are, wrapped
// in q ... Q, so the page looks as it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDF.hh>

#include "core/app_error.h"

namespace quiva {

struct EngineSession;

// An 8-bit grey image of a displayed page, rows top to bottom, `width` bytes per row.
struct GreyPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Renders page `index` of the document open in `session` at `dpi` on white, as a viewer shows
// it (rotation applied, annotations drawn). Errors: AppError::pdf with the engine's text, or
// the render limits' text for a page too large at that resolution.
[[nodiscard]] Result<GreyPage> render_grey_page(EngineSession& session, std::uint32_t index,
                                                float dpi);

// One recognised word: its UTF-8 text and its box in the pixels of the rendered page (origin
// top left, right and bottom exclusive).
struct OcrWord {
  std::string text;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The words of one page and the size of the image they were found on.
struct OcrPage {
  std::uint32_t index = 0;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
  std::vector<OcrWord> words;
};

// Adds the text layer of each page of `pages` to its page of `pdf` (a page without words is
// left untouched). Characters outside Windows-1252 are written as "?". Errors: AppError::pdf
// with QPDF's or the page geometry's message, or "Pagina OCR inesistente" for an index past
// the page count.
[[nodiscard]] Result<void> add_text_layers(QPDF& pdf, const std::vector<OcrPage>& pages);

}  // namespace quiva
