// The reading of one page into Word paragraphs: its text objects grouped into lines and
// paragraphs with their font, size, weight, slant and colour, its images as pictures, and a page
// without text (a scan) as one picture of the whole page.
#pragma once

#include "docx_writer.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva::docx {

// One piece of text as the page places it (PDF points, y upwards).
struct TextPiece {
  std::string text;
  float left = 0, bottom = 0, right = 0, top = 0;
  Run style;  // its text left empty
};

// Where a picture lies on the page and its rendered PNG.
struct PicturePiece {
  float left = 0, bottom = 0, right = 0, top = 0;
  std::string png;
};

// Groups the pieces into paragraphs in reading order (top to bottom, left to right inside a
// line), pictures in place by their top edge, and sets the page's margins from where the
// content starts. Pure: for tests.
Page lay_out(float width, float height, std::vector<TextPiece> texts,
             std::vector<PicturePiece> pictures);

// The bold and italic flags a font's PostScript or family name implies ("Arial-BoldItalicMT",
// "Times-Oblique").
void style_from_font_name(std::string_view name, bool& bold, bool& italic);

// A page of an open document read through the engine. Renders (150 dpi) what it must show as
// pictures. Never fails: what cannot be read is left out, a page without text is pictured whole.
Page read_page(const PdfiumApi& api, const PagePtr& page);

}  // namespace quiva::docx
