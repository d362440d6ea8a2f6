// The annotations that the viewer sends to be baked into the page content.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quiva {

// One annotation. Positions are fractions of the displayed page (crop box and rotation
// applied), origin at its top left, y downwards. Keys are snake_case, in this order (the order
// of the positional form).
struct FlattenAnnotation {
  std::string type;  // "text", "sticky-note", "signature", "line", "arrow", "redact", ...
  std::uint32_t page_index = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::string color;  // "#rrggbb": stroke and text
  float opacity = 1;
  std::optional<float> stroke_width;
  std::optional<std::string> text;
  std::optional<float> font_size;
  std::optional<std::string> font_family;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> signature_data;  // a data URL or bare Base64 of a picture
  // Free-hand vertices, or the two ends of a line or arrow (start first), as [x, y] fractions
  // of the displayed page.
  std::optional<std::vector<std::array<float, 2>>> points;
  std::optional<std::string> fill;  // "#rrggbb" or "none"
  std::optional<float> fill_opacity;
  std::optional<float> stroke_opacity;
};

// Reads the `annotations` argument: a JSON array of records, each an object with the keys
// above (others ignored) or an array of the 19 values in order (null for an absent optional).
// The message of a refusal: "missing field `x`", "invalid type: ..., expected ...",
// "invalid value: ..., expected ...", "invalid length N, expected ...".
[[nodiscard]] tl::expected<std::vector<FlattenAnnotation>, std::string> read_flatten_annotations(
    const nlohmann::json& value);

}  // namespace quiva
