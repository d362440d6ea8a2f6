// One in-place text edit as the front end sends it for a text block it showed, and the pieces
// the two routes of apply_text_edits pass between them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quiva::text {

// The block's rectangle in the page's own user space (points, y upwards, before /Rotate), its
// text as get_text_blocks gave it and the text that is to stand there; size and colours serve
// the redrawing route alone.
struct TextEditPayload {
  float x = 0, y = 0, width = 0, height = 0;
  std::string original_text;
  std::string new_text;
  float font_size = 0;
  std::string color;
  std::string bg_color = "#ffffff";
};

// Reads `edits`: an array whose items are objects with the snake_case keys of the fields
// (other keys ignored, bg_color optional) or arrays of the nine values in field order
// (bg_color may be left off). The refusal names the missing field or the bad value.
[[nodiscard]] tl::expected<std::vector<TextEditPayload>, std::string> read_text_edits(
    const nlohmann::json& value);

// Red, green, blue in 0..1.
struct Rgb {
  float r = 1, g = 1, b = 1;
  bool operator==(const Rgb&) const = default;
};

// A text object of the page that drew the edited block: its position among the page's text
// objects (engine page-object order) and its bounds (left, bottom, right, top).
struct MatchedTextObject {
  std::size_t ordinal = 0;
  float left = 0, bottom = 0, right = 0, top = 0;
};

struct MatchedTextObjects {
  std::vector<MatchedTextObject> objects;
  std::size_t text_object_count = 0;  // text objects on the page, matched or not
};

}  // namespace quiva::text
