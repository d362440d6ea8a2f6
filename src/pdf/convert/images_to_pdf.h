// A new PDF with one page per picture (images_to_pdf).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quiva {

// The page of one picture: its box and where the picture is drawn, in points.
struct ImagePlacement {
  float page_width = 0, page_height = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

// The page for a picture of w x h pixels: "auto" is the picture plus the margin on each side
// (one pixel a point), "letter" 612 x 792, anything else (compared exactly) A4 595.28 x 841.89.
// The picture is scaled to fit inside the margins, keeping its proportions, and centred. All
// arithmetic in 32-bit floats.
ImagePlacement place_image(std::uint32_t w, std::uint32_t h, std::string_view paper_size,
                           float margin);

// images_to_pdf {imagePaths, outputPath, paperSize, margin}: every picture path passes the read
// check and the output the write check (the first refusal is the reply); an empty list is the
// coded error "no_image_selected" ("Nessuna immagine selezionata"). Each picture is read whole
// from its checked path. A file named .jpg / .jpeg whose bytes are an 8-bit JPEG of 1, 3 or 4
// components that libjpeg decodes to the end without a warning (and within the size cap of
// content/images.h) is embedded as it is (/DCTDecode, DeviceGray, DeviceRGB or DeviceCMYK, an
// Adobe CMYK file with an inverted /Decode); every other picture goes through the checked
// decoders of content/images.h (PNG, JPEG, WebP, recognised from the bytes) and is stored as
// 8-bit RGB without its alpha, Flate-compressed when that saves more than 19 bytes. Nothing is
// written until every picture is in; the document goes through a temporary file. Errors:
// file_not_found (the path as given), AppError::io "Lettura immagine fallita: {}",
// AppError::pdf "Decodifica immagine fallita: {}", "Codifica contenuto fallita: {}",
// "Salvataggio PDF fallito: {}".
[[nodiscard]] Result<void> images_to_pdf(const std::vector<std::string>& image_paths,
                                         std::string_view output_path, std::string_view paper_size,
                                         float margin);

}  // namespace quiva
