#include "pdf/content/redact/text_runs.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quiva {

namespace {

constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// What q saves and Q restores.
struct GraphicsState {
  Matrix ctm = kIdentity;
  float tc = 0;  // character spacing
  float tw = 0;  // word spacing
  float th = 1;  // horizontal scale, a factor
  float tl = 0;  // leading
  float rise = 0;
  std::optional<std::string> font;  // resource name without the slash
  float size = 12;
};

struct Point {
  float x = 0;
  float y = 0;
};

Point apply(const Matrix& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// A box in page space: left, bottom, right, top.
struct Box {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
};

// The bounding box of the text-space rectangle x0..x1 × y0..y1 mapped by m.
Box mapped_box(const Matrix& m, float x0, float x1, float y0, float y1) {
  const Point p[4] = {apply(m, x0, y0), apply(m, x1, y0), apply(m, x0, y1), apply(m, x1, y1)};
  Box b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Point& q : p) {
    b.left = std::min(b.left, q.x);
    b.right = std::max(b.right, q.x);
    b.bottom = std::min(b.bottom, q.y);
    b.top = std::max(b.top, q.y);
  }
  return b;
}

// Strict overlap of an area with a box.
bool overlaps(const AreaRect& r, const Box& b) {
  return r.y1 > b.bottom && b.top > r.y0 && r.x1 > b.left && b.right > r.x0;
}

// Whether an area spanning a0 ... a1 across a line covers the glyphs spanning b0 ... b1 there:
// it reaches over a quarter of their extent, or it is thinner than the line and lies mostly
// on it. The glyphs of the lines above and below, whose extents an area drawn around a word
// grazes, stay.
bool covers_across(float a0, float a1, float b0, float b1) {
  const float overlap = std::min(a1, b1) - std::max(a0, b0);
  if (overlap <= 0) return false;
  return overlap >= 0.25f * (b1 - b0) || overlap >= 0.5f * (a1 - a0);
}

// The default reach of glyphs above and below the baseline, in ems, for a font that does not
// give its own.
constexpr float kDefaultAscent = 0.8f;
constexpr float kDefaultDescent = -0.2f;

AreaRect normalised(const AreaRect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

float number(const QPDFObjectHandle& o) {
  QPDFObjectHandle h = o;
  if (h.isInteger()) return static_cast<float>(h.getIntValue());
  if (h.isReal()) return static_cast<float>(h.getNumericValue());
  return 0;
}

std::optional<Matrix> six_numbers(const std::vector<QPDFObjectHandle>& args) {
  if (args.size() < 6) return std::nullopt;
  return Matrix{number(args[0]), number(args[1]), number(args[2]),
                number(args[3]), number(args[4]), number(args[5])};
}

float round_thousandths(float v) { return std::round(v * 1000.0f) / 1000.0f; }

// The codes of a string in a font: two bytes at a time (a last odd byte alone) or one.
template <typename F>
void for_each_code(const std::string& bytes, bool two_byte, F&& f) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (two_byte && i + 1 < bytes.size()) {
      const std::uint32_t code = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 8) |
                                 static_cast<unsigned char>(bytes[i + 1]);
      f(code, bytes.substr(i, 2));
      i += 2;
    } else {
      f(static_cast<unsigned char>(bytes[i]), bytes.substr(i, 1));
      i += 1;
    }
  }
}

// The measures of one show operation.
struct Run {
  std::string text;  // the bytes shown
  float total = 0;   // sum of the numbers of a TJ array
  std::size_t nglyphs = 0;
  std::size_t nspaces = 0;
  float widthsum = 0;  // in ems
  float s = 12;        // the size the extents are measured at (a magnitude)
  float s_adv = 12;    // the size the advance is measured at (signed)
  float adv = 0;       // along the baseline, text space after the horizontal scale
  float r = 0;         // the TJ number that moves by adv
  float y_lo = 0;      // vertical extent in text space
  float y_hi = 0;
  Matrix m = kIdentity;  // text space -> page
  float ox = 0;
  float oy = 0;
  float h = 0;  // height of the font size in page space
  Box box;
  const FontMetrics* font = nullptr;
};

class Walker {
 public:
  Walker(std::vector<ContentOp>& ops, const std::vector<AreaRect>& areas, OpAreaMap op_areas,
         bool whole_runs_only, const FontMetricsTable& fonts)
      : ops_(ops), op_areas_(std::move(op_areas)), whole_(whole_runs_only), fonts_(fonts) {
    areas_.reserve(areas.size());
    for (const AreaRect& a : areas) areas_.push_back(normalised(a));
  }

  std::size_t run() {
    for (std::size_t i = 0; i < ops_.size(); ++i) step(i);
    if (replacements_.empty()) return 0;
    // The marked content around removed text must not keep it as a replacement text either.
    for (std::size_t index : tainted_) {
      ContentOp& op = ops_[index];
      if (op.operands.size() < 2 || !op.operands[1].isDictionary()) continue;
      QPDFObjectHandle props = op.operands[1].shallowCopy();
      for (const char* key : {"/ActualText", "/Alt", "/E"}) props.removeKey(key);
      op.operands[1] = props;
    }
    // One pass: every operation moves once, the replaced ones give way to their lists.
    std::vector<ContentOp> out;
    out.reserve(ops_.size() + 3 * replacements_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      if (next < replacements_.size() && replacements_[next].first == i) {
        for (ContentOp& op : replacements_[next].second) out.push_back(std::move(op));
        ++next;
      } else {
        out.push_back(std::move(ops_[i]));
      }
    }
    ops_ = std::move(out);
    return replacements_.size();
  }

 private:
  void next_line(float tx, float ty) {
    tlm_ = multiply_matrix(Matrix{1, 0, 0, 1, tx, ty}, tlm_);
    tm_ = tlm_;
  }

  void step(std::size_t i) {
    const ContentOp& op = ops_[i];
    const auto& args = op.operands;
    const std::string& o = op.op;
    if (o == "BDC" || o == "BMC") {
      marked_.push_back(i);
      return;
    }
    if (o == "EMC") {
      if (!marked_.empty()) marked_.pop_back();
      return;
    }
    if (o == "q") {
      stack_.push_back(gs_);
    } else if (o == "Q") {
      if (!stack_.empty()) {
        gs_ = stack_.back();
        stack_.pop_back();
      }
    } else if (o == "cm") {
      if (auto m = six_numbers(args)) gs_.ctm = multiply_matrix(*m, gs_.ctm);
    } else if (o == "BT") {
      tm_ = tlm_ = kIdentity;
      in_text_ = true;
    } else if (o == "ET") {
      in_text_ = false;
    } else if (o == "Tf") {
      if (args.size() < 2) return;
      QPDFObjectHandle n = args[0];
      gs_.font = n.isName() ? std::optional(n.getName().substr(1)) : std::nullopt;
      gs_.size = number(args[1]);
    } else if (o == "Tc") {
      if (!args.empty()) gs_.tc = number(args[0]);
    } else if (o == "Tw") {
      if (!args.empty()) gs_.tw = number(args[0]);
    } else if (o == "Tz") {
      if (!args.empty()) gs_.th = number(args[0]) / 100;
    } else if (o == "TL") {
      if (!args.empty()) gs_.tl = number(args[0]);
    } else if (o == "Ts") {
      if (!args.empty()) gs_.rise = number(args[0]);
    } else if (!in_text_) {
      return;
    } else if (o == "Td") {
      if (args.size() >= 2) next_line(number(args[0]), number(args[1]));
    } else if (o == "TD") {
      if (args.size() < 2) return;
      gs_.tl = -number(args[1]);
      next_line(number(args[0]), number(args[1]));
    } else if (o == "Tm") {
      if (auto m = six_numbers(args)) tm_ = tlm_ = *m;
    } else if (o == "T*") {
      next_line(0, -gs_.tl);
    } else if (o == "Tj") {
      show(i, args.empty() ? QPDFObjectHandle() : args[0]);
    } else if (o == "TJ") {
      show(i, args.empty() ? QPDFObjectHandle() : args[0]);
    } else if (o == "'") {
      next_line(0, -gs_.tl);
      show(i, args.empty() ? QPDFObjectHandle() : args[0]);
    } else if (o == "\"") {
      next_line(0, -gs_.tl);
      if (args.size() < 3) return;
      gs_.tw = number(args[0]);
      gs_.tc = number(args[1]);
      show(i, args[2]);
    }
  }

  Run measure(const std::string& op, QPDFObjectHandle operand) const {
    Run run;
    if (operand.isInitialized()) {
      if (op == "TJ" && operand.isArray()) {
        for (QPDFObjectHandle item : operand.getArrayAsVector()) {
          if (item.isString())
            run.text += item.getStringValue();
          else if (item.isInteger() || item.isReal())
            run.total += number(item);
        }
      } else if (op != "TJ" && operand.isString()) {
        run.text = operand.getStringValue();
      }
    }
    const std::size_t len = run.text.size();
    if (gs_.font && !fonts_.empty()) {
      auto it = fonts_.find(*gs_.font);
      if (it != fonts_.end()) run.font = &it->second;
    }
    if (run.font) {
      const bool two = run.font->composite;
      float sum = 0;
      for_each_code(run.text, two, [&](std::uint32_t code, std::string_view) {
        sum += run.font->width_of(code) / 1000.0f;
      });
      run.widthsum = sum;
      run.nglyphs = two ? (len + 1) / 2 : len;
      run.nspaces =
          two ? 0 : static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), ' '));
    } else {
      run.nglyphs = len;
      run.widthsum = 0.55f * static_cast<float>(len);
      run.nspaces = static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), ' '));
    }
    const float size = gs_.size;
    run.s = size != 0 ? std::fabs(size) : 12;
    run.s_adv = size != 0 ? size : 12;
    float glyphs = run.s_adv * run.widthsum;
    if (run.s_adv > 0) glyphs = std::max(glyphs, 0.0f);
    const float spacing =
        static_cast<float>(run.nglyphs) * gs_.tc + static_cast<float>(run.nspaces) * gs_.tw;
    run.adv = (glyphs + spacing - run.total / 1000 * run.s_adv) * gs_.th;
    const float k = size != 0 ? 1000 / size : 0;
    run.r = round_thousandths(run.total - (spacing * k + run.widthsum * 1000));
    // Redaction measures the glyphs by their own extent, the font's ascent and descent; the
    // text edit by the line a block takes. A negative size draws the glyphs upside down:
    // cover both sides of the baseline.
    float ascent = 0.95f, descent = -0.25f;
    if (!whole_) {
      ascent = kDefaultAscent;
      descent = kDefaultDescent;
      if (run.font && run.font->ascent > 0 && run.font->ascent <= 1500)
        ascent = run.font->ascent / 1000;
      if (run.font && run.font->descent < 0 && run.font->descent >= -1000)
        descent = run.font->descent / 1000;
    }
    run.y_lo = gs_.rise + (size < 0 ? -ascent : descent) * run.s;
    run.y_hi = gs_.rise + ascent * run.s;
    run.m = multiply_matrix(tm_, gs_.ctm);
    const Point origin = apply(run.m, 0, 0);
    run.ox = origin.x;
    run.oy = origin.y;
    const float sy = std::max(std::hypot(run.m[2], run.m[3]), 0.0001f);
    run.h = sy * run.s;
    run.box = mapped_box(run.m, 0, run.adv, run.y_lo, run.y_hi);
    return run;
  }

  void show(std::size_t i, QPDFObjectHandle operand) {
    const Run run = measure(ops_[i].op, operand);
    if (!run.text.empty()) decide(i, run, operand);
    // The text position moves by the advance, whatever was decided.
    tm_[4] += run.adv * tm_[0];
    tm_[5] += run.adv * tm_[1];
  }

  void record(std::size_t i, std::vector<ContentOp> replacement) {
    replacements_.emplace_back(i, std::move(replacement));
    for (std::size_t m : marked_)
      if (ops_[m].op == "BDC") tainted_.insert(m);
  }

  void remove_whole(std::size_t i, const Run& run) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    array.appendItem(real_operand(run.r));
    record(i, build_replacement_ops(ops_[i], array));
  }

  void decide(std::size_t i, const Run& run, QPDFObjectHandle operand) {
    const Box& b = run.box;
    if (!op_areas_.empty()) {
      auto it = op_areas_.find(i);
      if (it != op_areas_.end()) {
        const AreaRect r = normalised(it->second);
        if (b.right >= r.x0 - run.h && b.left <= r.x1 + run.h && b.bottom <= r.y1 &&
            r.y0 <= run.oy + 0.8f * run.h)
          remove_whole(i, run);
        return;
      }
    }
    // A run along x (or y) is contained when the area spans it along the baseline and meets
    // it across; a turned or skewed run only when its whole box lies in the area.
    const Matrix& m = run.m;
    const bool along_x = std::fabs(m[1]) <= 1e-4f * std::fabs(m[0]);
    const bool along_y = std::fabs(m[0]) <= 1e-4f * std::fabs(m[1]);
    for (const AreaRect& r : areas_) {
      const bool in_x = b.left >= r.x0 - 1 && b.right <= r.x1 + 1;
      const bool in_y = b.bottom >= r.y0 - 1 && b.top <= r.y1 + 1;
      bool contained;
      if (whole_) {
        contained = in_x && r.y0 - 0.25f * run.h <= run.oy && run.oy <= r.y1;
      } else {
        contained = (in_x && in_y) || (along_x && in_x && across(r, run)) ||
                    (along_y && in_y && across(r, run));
      }
      if (contained) {
        remove_whole(i, run);
        return;
      }
    }
    if (!whole_) partial(i, run, operand);
  }

  // Whether the area covers the run across its line (page y for a run along x, page x for one
  // along y); a turned or skewed run is met by any overlap of its box.
  static bool across(const AreaRect& r, const Run& run) {
    const Matrix& m = run.m;
    const Box& b = run.box;
    if (std::fabs(m[1]) <= 1e-4f * std::fabs(m[0]))
      return covers_across(r.y0, r.y1, b.bottom, b.top);
    if (std::fabs(m[0]) <= 1e-4f * std::fabs(m[1]))
      return covers_across(r.x0, r.x1, b.left, b.right);
    return r.y1 > b.bottom && b.top > r.y0 && r.x1 > b.left && b.right > r.x0;
  }

  // Whether the area meets the run: along its line by any overlap, across it by across().
  static bool meets(const AreaRect& r, const Run& run) {
    return overlaps(r, run.box) && across(r, run);
  }

  // Removes the glyphs under the areas, or the whole run when its font has no widths.
  void partial(std::size_t i, const Run& run, QPDFObjectHandle operand) {
    if (!run.font) {
      const float len = static_cast<float>(run.text.size());
      const float x_end =
          gs_.th * (len * run.s_adv + static_cast<float>(run.nglyphs) * gs_.tc +
                    static_cast<float>(run.nspaces) * gs_.tw - run.total / 1000 * run.s_adv);
      // The wider of the two measures, so that wide glyphs cannot lie past the box.
      const Box wide = mapped_box(run.m, std::min({0.0f, x_end, run.adv}),
                                  std::max({0.0f, x_end, run.adv}), run.y_lo, run.y_hi);
      Run widened = run;
      widened.box = wide;
      for (const AreaRect& r : areas_) {
        if (meets(r, widened)) {
          remove_whole(i, run);
          return;
        }
      }
      return;
    }
    std::vector<AreaRect> hit;
    for (const AreaRect& r : areas_)
      if (meets(r, run)) hit.push_back(r);
    if (hit.empty()) return;

    const FontMetrics& font = *run.font;
    const std::string& op = ops_[i].op;
    std::vector<QPDFObjectHandle> elements;
    if (op == "TJ")
      elements = operand.getArrayAsVector();
    else
      elements.push_back(operand);
    const float k = gs_.size != 0 ? 1000 / gs_.size : 0;
    float pos = 0;
    float sum = 0;
    bool changed = false;
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    const auto flush_sum = [&] {
      if (sum != 0) {
        out.appendItem(real_operand(round_thousandths(sum)));
        sum = 0;
      }
    };
    for (QPDFObjectHandle element : elements) {
      if (element.isInteger() || element.isReal()) {
        const float n = number(element);
        sum += n;
        pos += (n / -1000) * run.s_adv * gs_.th;
        continue;
      }
      if (!element.isString()) continue;
      std::string buffer;
      for_each_code(element.getStringValue(), font.composite,
                    [&](std::uint32_t code, std::string_view bytes) {
                      const float w = font.width_of(code);
                      const float tw = (!font.composite && code == 32) ? gs_.tw : 0;
                      const float g = (run.s_adv * w / 1000 + gs_.tc + tw) * gs_.th;
                      const Box glyph = mapped_box(run.m, std::min(pos, pos + g),
                                                   std::max(pos, pos + g), run.y_lo, run.y_hi);
                      pos += g;
                      bool under = false;
                      for (const AreaRect& r : hit) {
                        if (r.x1 > glyph.left && r.x0 < glyph.right && r.y1 > glyph.bottom &&
                            r.y0 < glyph.top) {
                          under = true;
                          break;
                        }
                      }
                      if (under) {
                        if (!buffer.empty()) {
                          out.appendItem(string_operand(buffer));
                          buffer.clear();
                        }
                        sum -= w + (gs_.tc + tw) * k;
                        changed = true;
                      } else {
                        flush_sum();
                        buffer += bytes;
                      }
                    });
      if (!buffer.empty()) out.appendItem(string_operand(buffer));
    }
    if (!changed) return;
    flush_sum();
    record(i, build_replacement_ops(ops_[i], out));
  }

  std::vector<ContentOp>& ops_;
  std::vector<AreaRect> areas_;
  OpAreaMap op_areas_;
  bool whole_;
  const FontMetricsTable& fonts_;
  GraphicsState gs_;
  std::vector<GraphicsState> stack_;
  Matrix tm_ = kIdentity;
  Matrix tlm_ = kIdentity;
  bool in_text_ = false;
  std::vector<std::pair<std::size_t, std::vector<ContentOp>>> replacements_;
  std::vector<std::size_t> marked_;  // the open BMC and BDC operations
  std::set<std::size_t> tainted_;    // BDC operations around removed text
};

}  // namespace

Matrix multiply_matrix(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
          m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
          m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

std::size_t locate_text_runs(std::vector<ContentOp>& ops, const std::vector<AreaRect>& areas,
                             OpAreaMap op_areas, bool whole_runs_only,
                             const FontMetricsTable& fonts) {
  if (areas.empty() && op_areas.empty()) return 0;
  Walker walker(ops, areas, std::move(op_areas), whole_runs_only, fonts);
  return walker.run();
}

std::size_t remove_text_under_areas(std::vector<ContentOp>& ops, const std::vector<AreaRect>& areas,
                                    bool whole_runs_only, const FontMetricsTable& fonts) {
  return locate_text_runs(ops, areas, {}, whole_runs_only, fonts);
}

std::vector<ContentOp> build_replacement_ops(const ContentOp& op, QPDFObjectHandle array) {
  std::vector<ContentOp> out;
  if (op.op == "'") {
    out.push_back(op_plain("T*"));
  } else if (op.op == "\"") {
    out.push_back(ContentOp{"Tw", {op.operands.at(0)}});
    out.push_back(ContentOp{"Tc", {op.operands.at(1)}});
    out.push_back(op_plain("T*"));
  }
  out.push_back(ContentOp{"TJ", {array}});
  return out;
}

}  // namespace quiva
