#include "pdf/annotations/drawing.h"

#include <algorithm>

#include "core/unicode.h"
#include "pdf/content/pdf_text.h"

namespace quiva {

namespace {

bool utf8_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The pair at `at`, or -1 when it does not exist or does not parse.
int pair_at(std::string_view s, std::size_t at) {
  if (at + 2 > s.size() || !utf8_boundary(s, at) || !utf8_boundary(s, at + 2)) return -1;
  return parse_hex_pair(s.substr(at, 2));
}

std::string_view strip_hashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  return s;
}

// The lines of a text: split at line feeds, a carriage return before one belongs to the break,
// a line feed at the very end starts no line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
    if (start == text.size()) break;
  }
  return lines;
}

bool blank(std::string_view line) { return trim_white_space(line).empty(); }

struct Box {
  float x, yb, wb, hb, right, top, cx, cy, rx, ry;
};

Box box_of(const PageGeometry& g, const FlattenAnnotation& a) {
  Box b{};
  b.x = a.x * g.width;
  b.wb = a.width * g.width;
  b.hb = a.height * g.height;
  b.yb = (1 - a.y - a.height) * g.height;
  b.right = b.x + b.wb;
  b.top = b.yb + b.hb;
  b.cx = b.x + b.wb * 0.5f;
  b.cy = b.yb + b.hb * 0.5f;
  b.rx = b.wb * 0.5f;
  b.ry = b.hb * 0.5f;
  return b;
}

ContentOp colour_op(const char* op, const std::array<float, 3>& c) {
  return op_reals(op, {c[0], c[1], c[2]});
}

void add_text(std::vector<ContentOp>& ops, const Box& b, std::string_view text, float s,
              const std::string& font) {
  ops.push_back(op_plain("BT"));
  ops.push_back({"Tf", {name_operand(font), real_operand(s)}});
  float y = b.top - 0.82f * s - 2;
  const float step = 1.2f * s;
  const float x = b.x + 2;
  for (std::string_view line : split_lines(text)) {
    if (blank(line)) {
      y -= step;
      continue;
    }
    ops.push_back(op_reals("Td", {x, y}));
    ops.push_back({"Tj", {string_operand(encode_winansi_bytes(line))}});
    ops.push_back(op_reals("Td", {-x, -y}));
    y -= step;
    if (b.yb > y) break;
  }
  ops.push_back(op_plain("ET"));
}

float text_size(const FlattenAnnotation& a, float fallback) {
  return std::clamp(a.font_size.value_or(fallback), 4.0f, 96.0f);
}

void add_ellipse_path(std::vector<ContentOp>& ops, const Box& b) {
  const float k = 0.5523f;
  const float cx = b.cx, cy = b.cy, rx = b.rx, ry = b.ry;
  ops.push_back(op_reals("m", {cx + rx, cy}));
  ops.push_back(op_reals("c", {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry}));
  ops.push_back(op_reals("c", {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy}));
  ops.push_back(op_reals("c", {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry}));
  ops.push_back(op_reals("c", {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy}));
}

}  // namespace

std::array<float, 3> parse_annotation_color(std::string_view text) {
  text = strip_hashes(text);
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int v = pair_at(text, i * 2);
    out[i] = v < 0 ? 0.0f : static_cast<float>(v) / 255.0f;
  }
  return out;
}

std::optional<std::array<float, 3>> parse_fill_color(const std::optional<std::string>& fill) {
  if (!fill || fill->empty() || *fill == "none") return std::nullopt;
  const std::string_view text = strip_hashes(*fill);
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int v = pair_at(text, i * 2);
    if (v < 0) return std::nullopt;
    out[i] = static_cast<float>(v) / 255.0f;
  }
  return out;
}

Result<void> check_text_fits_box(std::string_view text, float s, float hb) {
  const auto lines = split_lines(text);
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!blank(lines[i])) last = i;
  if (!last) return {};
  const float needed = 0.82f * s + 2 + (static_cast<float>(*last) * s) * 1.2f;
  if (needed > hb + 0.01f)
    return fail(AppError::pdf(
        "Il testo supera l'altezza dell'annotazione; ingrandisci il riquadro prima di salvare"));
  return {};
}

Result<void> build_annotation_ops(std::vector<ContentOp>& ops, const PageGeometry& g,
                                  const FlattenAnnotation& a, const AnnotationSlots& slots) {
  const Box b = box_of(g, a);
  const auto& m = g.matrix;
  ops.push_back(op_plain("q"));
  ops.push_back(op_reals("cm", {m[0], m[1], m[2], m[3], m[4], m[5]}));
  if (slots.opacity_state) ops.push_back({"gs", {name_operand(*slots.opacity_state)}});

  const std::array<float, 3> colour = parse_annotation_color(a.color);
  const auto fill = parse_fill_color(a.fill);
  const auto width_or = [&](float fallback) { return a.stroke_width.value_or(fallback); };
  const auto rect = [&] { return op_reals("re", {b.x, b.yb, b.wb, b.hb}); };
  const auto stroke_setup = [&](float ws) {
    ops.push_back(colour_op("RG", colour));
    ops.push_back(op_reals("w", {ws}));
  };
  // A point of the displayed page given as fractions from its top left.
  const auto point = [&](const std::array<float, 2>& p) {
    return std::array<float, 2>{p[0] * g.width, (1 - p[1]) * g.height};
  };
  const std::string& t = a.type;

  if (t == "text") {
    if (a.text && !blank(*a.text)) {
      const float s = text_size(a, 10);
      if (auto fits = check_text_fits_box(*a.text, s, b.hb); !fits) return fits;
      ops.push_back(colour_op("rg", colour));
      add_text(ops, b, *a.text, s, slots.font.value_or("F"));
    }
  } else if (t == "sticky-note") {
    ops.push_back(op_reals("rg", {1, 0.96f, 0.45f}));
    ops.push_back(rect());
    ops.push_back(op_plain("f"));
    ops.push_back(op_reals("RG", {0.7f, 0.55f, 0.1f}));
    ops.push_back(op_reals("w", {0.75f}));
    ops.push_back(rect());
    ops.push_back(op_plain("S"));
    if (a.text && !a.text->empty()) {
      const float s = text_size(a, 9);
      if (auto fits = check_text_fits_box(*a.text, s, b.hb); !fits) return fits;
      ops.push_back(op_reals("rg", {0.1f, 0.1f, 0.1f}));
      add_text(ops, b, *a.text, s, slots.font.value_or("F"));
    }
  } else if (t == "line" || t == "arrow") {
    stroke_setup(width_or(1));
    if (a.points && a.points->size() >= 2) {
      // The ends as drawn, so that the line keeps its direction.
      const auto p0 = point(a.points->front());
      ops.push_back(op_reals("m", {p0[0], p0[1]}));
      for (std::size_t i = 1; i < a.points->size(); ++i) {
        const auto p = point((*a.points)[i]);
        ops.push_back(op_reals("l", {p[0], p[1]}));
      }
    } else {
      ops.push_back(op_reals("m", {b.x, b.top}));
      ops.push_back(op_reals("l", {b.right, b.yb}));
    }
    ops.push_back(op_plain("S"));
  } else if (t == "redact") {
    ops.push_back(op_reals("rg", {0, 0, 0}));
    ops.push_back(rect());
    ops.push_back(op_plain("f"));
  } else if (t == "rectangle") {
    const float ws = width_or(1);
    if (fill) {
      ops.push_back(colour_op("rg", *fill));
      ops.push_back(rect());
      ops.push_back(op_plain("f"));
    }
    if (ws > 0) {
      stroke_setup(ws);
      ops.push_back(rect());
      ops.push_back(op_plain("S"));
    }
  } else if (t == "highlight") {
    ops.push_back(colour_op("rg", colour));
    ops.push_back(rect());
    ops.push_back(op_plain("f"));
  } else if (t == "underline" || t == "strikethrough") {
    stroke_setup(width_or(1.25f));
    const float y = t == "underline" ? b.yb + b.hb * 0.12f : b.cy;
    ops.push_back(op_reals("m", {b.x, y}));
    ops.push_back(op_reals("l", {b.right, y}));
    ops.push_back(op_plain("S"));
  } else if (t == "ellipse" || t == "diamond" || t == "triangle") {
    const float ws = width_or(1);
    if (fill) ops.push_back(colour_op("rg", *fill));
    if (ws > 0) stroke_setup(ws);
    if (t == "ellipse") {
      add_ellipse_path(ops, b);
    } else if (t == "diamond") {
      ops.push_back(op_reals("m", {b.cx, b.top}));
      ops.push_back(op_reals("l", {b.right, b.cy}));
      ops.push_back(op_reals("l", {b.cx, b.yb}));
      ops.push_back(op_reals("l", {b.x, b.cy}));
      ops.push_back(op_plain("h"));
    } else {
      ops.push_back(op_reals("m", {b.cx, b.top}));
      ops.push_back(op_reals("l", {b.right, b.yb}));
      ops.push_back(op_reals("l", {b.x, b.yb}));
      ops.push_back(op_plain("h"));
    }
    ops.push_back(op_plain(fill ? (ws > 0 ? "b" : "f") : "S"));
  } else if (t == "polygon") {
    stroke_setup(width_or(1));
    ops.push_back(rect());
    ops.push_back(op_plain("S"));
  } else if (t == "freehand") {
    if (a.points && a.points->size() >= 2) {
      stroke_setup(width_or(2));
      ops.push_back({"J", {integer_operand(1)}});
      ops.push_back({"j", {integer_operand(1)}});
      const auto p0 = point(a.points->front());
      ops.push_back(op_reals("m", {p0[0], p0[1]}));
      for (std::size_t i = 1; i < a.points->size(); ++i) {
        const auto p = point((*a.points)[i]);
        ops.push_back(op_reals("l", {p[0], p[1]}));
      }
      ops.push_back(op_plain("S"));
    }
  } else if (t == "signature" && slots.image) {
    const float pw = static_cast<float>(slots.image_width);
    const float ph = static_cast<float>(slots.image_height);
    const float r = ph == 0 ? 1 : pw / ph;
    const float box_ratio = b.hb > 0 ? b.wb / b.hb : 1;
    float dw, dh;
    if (r > box_ratio) {
      dw = b.wb;
      dh = b.wb / std::max(r, 0.0001f);
    } else {
      dw = b.hb * r;
      dh = b.hb;
    }
    const float ox = b.x + (b.wb - dw) * 0.5f;
    const float oy = b.yb + (b.hb - dh) * 0.5f;
    ops.push_back(op_reals("cm", {dw, 0, 0, dh, ox, oy}));
    ops.push_back({"Do", {name_operand(*slots.image)}});
  }
  ops.push_back(op_plain("Q"));
  return {};
}

}  // namespace quiva
