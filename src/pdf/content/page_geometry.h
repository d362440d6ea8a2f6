// The page as a viewer shows it: its crop box (inherited through the page tree) cut from its
// media box and turned by its /Rotate, and the matrix from that displayed page into the page's
// own user space.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

struct PageGeometry {
  float width = 0;  // of the displayed page, in points
  float height = 0;
  // [a b c d e f]: a displayed point (u, v), origin bottom left, lands on the user-space point
  // (a·u + c·v + e, b·u + d·v + f). Written as is into a "cm".
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
};

// A box entry ("/MediaBox", "/CropBox") of one page-tree dictionary: an array of exactly four
// finite numbers (references followed) in the order written; nullopt otherwise.
std::optional<std::array<float, 4>> read_page_box(QPDFObjectHandle dict, std::string_view key);

// The geometry of the page dictionary `page`: /MediaBox, /CropBox and /Rotate each from the
// first dictionary up the /Parent chain that holds a usable value. Errors (AppError::pdf):
// "Ciclo nella gerarchia delle pagine PDF", "MediaBox della pagina PDF mancante", "Dimensioni
// della pagina PDF non valide", "Rotazione della pagina PDF non valida", or QPDF's message
// for a page-tree node that is not a dictionary.
[[nodiscard]] Result<PageGeometry> page_display_geometry(QPDFObjectHandle page);

}  // namespace quiva
