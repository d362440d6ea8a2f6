// How each kind of annotation is drawn: the content operations of one annotation, in the
// displayed page's coordinates behind the page matrix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/annotations/annotation.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/page_geometry.h"

#include "core/app_error.h"

namespace quiva {

// The resources of one annotation, named by its position on its page.
struct AnnotationSlots {
  std::optional<std::string> opacity_state;  // the ExtGState's name, when not fully opaque
  std::optional<std::string> font;           // the font's name, for text kinds
  std::optional<std::string> image;          // the signature picture's name
  std::uint32_t image_width = 0;             // its pixels
  std::uint32_t image_height = 0;
};

// The stroke or text colour: '#' removed, pairs at bytes 0-1, 2-3, 4-5, a missing or bad pair
// 0; each over 255.
std::array<float, 3> parse_annotation_color(std::string_view text);

// The fill colour, or none: absent, empty, "none" or any bad pair give none.
std::optional<std::array<float, 3>> parse_fill_color(const std::optional<std::string>& fill);

// Refuses a text whose last non-blank line falls below a box Hb points high at size s:
// "Il testo supera l'altezza dell'annotazione; ingrandisci il riquadro prima di salvare".
[[nodiscard]] Result<void> check_text_fits_box(std::string_view text, float s, float hb);

// Appends the operations of one annotation: q, the page matrix, its opacity state, the kind's
// operations, Q. Fails only by check_text_fits_box.
[[nodiscard]] Result<void> build_annotation_ops(std::vector<ContentOp>& ops, const PageGeometry& g,
                                                const FlattenAnnotation& a,
                                                const AnnotationSlots& slots);

}  // namespace quiva
