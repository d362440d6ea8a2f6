#include "pdf/annotations/annotation.h"

#include <string_view>
#include <utility>

#include "core/json_args.h"

namespace quiva {

namespace {

using Refusal = tl::unexpected<std::string>;

template <typename T, typename Read>
tl::expected<void, std::string> read_optional(const nlohmann::json& v, std::optional<T>& out,
                                              Read read) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  auto value = read(v);
  if (!value) return Refusal(value.error());
  out = std::move(*value);
  return {};
}

tl::expected<std::array<float, 2>, std::string> read_point(const nlohmann::json& v) {
  if (!v.is_array()) return Refusal(json_read::wrong_type(v, "an array of length 2"));
  if (v.size() < 2) return Refusal(json_read::wrong_length(v.size(), "an array of length 2"));
  if (v.size() > 2) return Refusal(json_read::wrong_length(v.size(), "fewer elements in array"));
  auto px = json_read::as_f32(v[0]);
  if (!px) return Refusal(px.error());
  auto py = json_read::as_f32(v[1]);
  if (!py) return Refusal(py.error());
  return std::array<float, 2>{*px, *py};
}

tl::expected<std::vector<std::array<float, 2>>, std::string> read_points(const nlohmann::json& v) {
  if (!v.is_array()) return Refusal(json_read::wrong_type(v, "a sequence"));
  std::vector<std::array<float, 2>> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto p = read_point(item);
    if (!p) return Refusal(p.error());
    out.push_back(*p);
  }
  return out;
}

constexpr std::string_view kKeys[19] = {
    "type",
    "page_index",
    "x",
    "y",
    "width",
    "height",
    "color",
    "opacity",
    "stroke_width",
    "text",
    "font_size",
    "font_family",
    "bold",
    "italic",
    "signature_data",
    "points",
    "fill",
    "fill_opacity",
    "stroke_opacity",
};
constexpr std::size_t kRequired = 8;

// Sets field i of the record from a value.
tl::expected<void, std::string> set_field(FlattenAnnotation& a, std::size_t i,
                                          const nlohmann::json& v) {
  const auto set = [](auto& field, auto read_result) -> tl::expected<void, std::string> {
    if (!read_result) return Refusal(read_result.error());
    field = std::move(*read_result);
    return {};
  };
  switch (i) {
    case 0:
      return set(a.type, json_read::as_string(v));
    case 1:
      return set(a.page_index, json_read::as_u32(v));
    case 2:
      return set(a.x, json_read::as_f32(v));
    case 3:
      return set(a.y, json_read::as_f32(v));
    case 4:
      return set(a.width, json_read::as_f32(v));
    case 5:
      return set(a.height, json_read::as_f32(v));
    case 6:
      return set(a.color, json_read::as_string(v));
    case 7:
      return set(a.opacity, json_read::as_f32(v));
    case 8:
      return read_optional(v, a.stroke_width, json_read::as_f32);
    case 9:
      return read_optional(v, a.text, json_read::as_string);
    case 10:
      return read_optional(v, a.font_size, json_read::as_f32);
    case 11:
      return read_optional(v, a.font_family, json_read::as_string);
    case 12:
      return read_optional(v, a.bold, json_read::as_bool);
    case 13:
      return read_optional(v, a.italic, json_read::as_bool);
    case 14:
      return read_optional(v, a.signature_data, json_read::as_string);
    case 15:
      return read_optional(v, a.points, read_points);
    case 16:
      return read_optional(v, a.fill, json_read::as_string);
    case 17:
      return read_optional(v, a.fill_opacity, json_read::as_f32);
    default:
      return read_optional(v, a.stroke_opacity, json_read::as_f32);
  }
}

tl::expected<FlattenAnnotation, std::string> read_one(const nlohmann::json& v) {
  return json_read::read_record<FlattenAnnotation>(v, kKeys, kRequired, std::size(kKeys),
                                                   "FlattenAnnotation", set_field);
}

}  // namespace

tl::expected<std::vector<FlattenAnnotation>, std::string> read_flatten_annotations(
    const nlohmann::json& value) {
  if (!value.is_array()) return Refusal(json_read::wrong_type(value, "a sequence"));
  std::vector<FlattenAnnotation> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto a = read_one(item);
    if (!a) return Refusal(a.error());
    out.push_back(std::move(*a));
  }
  return out;
}

}  // namespace quiva
