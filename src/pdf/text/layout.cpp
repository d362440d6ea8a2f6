// Compiled without floating-point contraction (see src/CMakeLists.txt): every product and sum
// below is rounded to float on its own, so the thresholds reproduce exactly on any machine.
#include "pdf/text/layout.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/unicode.h"
#include "pdf/text/normalize.h"

namespace quiva::text {

void to_json(nlohmann::ordered_json& j, const TextBlock& b) {
  j = nlohmann::ordered_json::object();
  j["text"] = b.text;
  j["x"] = json_float(b.x);
  j["y"] = json_float(b.y);
  j["width"] = json_float(b.width);
  j["height"] = json_float(b.height);
  j["display_x"] = json_float(b.display_x);
  j["display_y"] = json_float(b.display_y);
  j["display_width"] = json_float(b.display_width);
  j["display_height"] = json_float(b.display_height);
  j["font_size"] = json_float(b.font_size);
  j["color"] = b.color;
  j["font_name"] = b.font_name;
  j["bg_color"] = b.bg_color;
}

namespace {

float gap_between(const TextSegment& a, const TextSegment& b) { return b.x - (a.x + a.width); }

bool is_short(const std::string& s) { return char_count(trim(s)) <= 2; }

bool starts_with_white_space(std::string_view s) {
  return !s.empty() && is_white_space(decode_utf8_at(s, 0).cp);
}

bool ends_with_white_space(std::string_view s) {
  return !s.empty() && trim_end(s).size() != s.size();
}

float median_upper(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

GapStatistics line_gap_statistics(const std::vector<TextSegment>& s) {
  return line_gap_statistics(std::span<const TextSegment>(s));
}

GapStatistics line_gap_statistics(std::span<const TextSegment> s) {
  const std::size_t n = s.size();
  std::vector<float> sizes;
  sizes.reserve(n);
  for (const TextSegment& seg : s) sizes.push_back(seg.font_size);
  const float e = std::max(median_upper(std::move(sizes)), 1.0f);

  std::vector<float> short_gaps;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float g = gap_between(s[i], s[i + 1]);
    if (is_short(s[i].text) && is_short(s[i + 1].text) && g >= 0.0f) short_gaps.push_back(g);
  }
  float h = 0.0f;
  if (short_gaps.size() >= 3) {
    std::sort(short_gaps.begin(), short_gaps.end());
    h = short_gaps[3 * short_gaps.size() / 10];
  }

  const float c = std::min(18.0f, std::max(3.0f, std::max(5.0f * h, 0.85f * e)));

  std::vector<float> g;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float gap = gap_between(s[i], s[i + 1]);
    if (gap >= 0.0f && gap <= c) g.push_back(gap);
  }
  std::sort(g.begin(), g.end());
  const std::size_t m = g.size();

  bool found_break = false;
  float w = 0.0f;
  for (std::size_t k = 1; k < m; ++k) {
    if (!(g[k] >= 0.12f * e)) continue;
    if (!(2 * (m - k) < m)) continue;
    if (!(g[k] / std::max(g[k - 1], 0.01f) >= 1.5f)) continue;
    if (!(g[k + (m - k) / 2] / std::max(g[k / 2], 0.01f) >= 2.0f)) continue;
    w = std::sqrt(g[k - 1] * g[k]);
    found_break = true;
    break;
  }
  if (!found_break) {
    w = m > 2 ? 1.5f * g[m - 1] : std::max({2.0f * h, 0.18f * e, 1.5f});
  }

  std::size_t j = 0;
  std::size_t q = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!is_short(s[i].text) || !is_short(s[i + 1].text)) continue;
    ++j;
    if (ends_with_white_space(s[i].text) || starts_with_white_space(s[i + 1].text)) ++q;
  }
  const bool letter_spaced = j >= 3 && 2 * j + 1 >= n && 2 * q > j;  // 2j >= n - 1

  GapStatistics out;
  out.word_gap = w;
  out.column_gap = c;
  out.letter_gap = letter_spaced ? w : (found_break ? std::min(2.5f * h, w) : 0.0f);
  return out;
}

namespace {

// Bands of at least about this many items each, at most this many bands, and an item over more
// bands than this is looked at by every query.
constexpr std::size_t kItemsPerBand = 4;
constexpr std::size_t kMaxBands = 2048;
constexpr std::size_t kWideItem = 16;

}  // namespace

BandIndex::BandIndex(const std::vector<float>& lows, const std::vector<float>& highs)
    : count_(lows.size()) {
  float least = 0, most = 0;
  bool any = false;
  for (std::size_t i = 0; i < count_; ++i) {
    if (!std::isfinite(lows[i]) || !std::isfinite(highs[i]) || lows[i] > highs[i]) continue;
    least = any ? std::min(least, lows[i]) : lows[i];
    most = any ? std::max(most, highs[i]) : highs[i];
    any = true;
  }
  // Bands about as high as the typical item (half the median extent), so that an item and a
  // query of its size reach a few bands; fewer when the items are few.
  std::vector<float> extents;
  extents.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    if (std::isfinite(lows[i]) && std::isfinite(highs[i]) && lows[i] <= highs[i])
      extents.push_back(highs[i] - lows[i]);
  }
  std::size_t bands = std::clamp<std::size_t>(count_ / kItemsPerBand, 1, kMaxBands);
  if (!extents.empty()) {
    auto middle = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
    std::nth_element(extents.begin(), middle, extents.end());
    const float typical = *middle * 0.5f;
    if (typical > 0 && std::isfinite((most - least) / typical)) {
      const double fit = std::ceil(static_cast<double>(most - least) / typical);
      bands = std::min(bands, static_cast<std::size_t>(std::clamp(fit, 1.0, 1e9)));
    }
  }
  base_ = least;
  band_height_ = (most - least) / static_cast<float>(bands);
  if (!any || !std::isfinite(band_height_) || !(band_height_ > 0)) {
    // One band: every query looks at every item.
    band_height_ = 0;
    for (std::size_t i = 0; i < count_; ++i) everywhere_.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  bands_.resize(bands);
  marks_.assign((count_ + 63) / 64, 0);
  for (std::size_t i = 0; i < count_; ++i) {
    const auto item = static_cast<std::uint32_t>(i);
    if (!std::isfinite(lows[i]) || !std::isfinite(highs[i]) || lows[i] > highs[i]) {
      everywhere_.push_back(item);
      continue;
    }
    const std::size_t from = band_of(lows[i]), to = band_of(highs[i]);
    if (to - from >= kWideItem) {
      everywhere_.push_back(item);
      continue;
    }
    for (std::size_t k = from; k <= to; ++k) bands_[k].push_back(item);
  }
}

std::size_t BandIndex::band_of(float y) const {
  const double at = std::floor((static_cast<double>(y) - base_) / band_height_);
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(bands_.size() - 1)) return bands_.size() - 1;
  return static_cast<std::size_t>(at);
}

void BandIndex::candidates(float low, float high, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (bands_.empty() || !std::isfinite(low) || !std::isfinite(high)) {
    for (std::size_t i = 0; i < count_; ++i) out.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  if (low > high) std::swap(low, high);
  const std::size_t first = band_of(low), last = band_of(high);
  if (first == last && everywhere_.empty()) {
    out = bands_[first];
    return;
  }
  // Every list is ascending: the items are marked in a bit set and read back in order, from
  // the lowest index marked to the highest, clearing the set for the next query.
  std::size_t least = count_, most = 0;
  auto mark = [&](const std::vector<std::uint32_t>& list) {
    if (list.empty()) return;
    for (std::uint32_t i : list) marks_[i >> 6] |= std::uint64_t{1} << (i & 63);
    least = std::min<std::size_t>(least, list.front());
    most = std::max<std::size_t>(most, list.back());
  };
  for (std::size_t k = first; k <= last; ++k) mark(bands_[k]);
  mark(everywhere_);
  if (least > most) return;
  for (std::size_t w = least >> 6; w <= (most >> 6); ++w) {
    std::uint64_t bits = marks_[w];
    marks_[w] = 0;
    while (bits != 0) {
      out.push_back(
          static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
      bits &= bits - 1;
    }
  }
}

namespace {

// The engine's overlap test in its own float steps: both boxes ordered, the overlap's edges
// taken with max and min in that order, an inverted overlap counting as none.
bool boxes_overlap(const TextRectF& rect, const LayerChar& ch) {
  float l = rect.left, b = rect.bottom, r = rect.right, t = rect.top;
  if (l > r) std::swap(l, r);
  if (b > t) std::swap(b, t);
  float cl = ch.left, cb = ch.bottom, cr = ch.right, ct = ch.top;
  if (cl > cr) std::swap(cl, cr);
  if (cb > ct) std::swap(cb, ct);
  l = std::max(l, cl);
  b = std::max(b, cb);
  r = std::min(r, cr);
  t = std::min(t, ct);
  if (l > r || b > t) return false;
  return l < r && b < t;
}

BandIndex index_boxes(const std::vector<LayerChar>& chars) {
  std::vector<float> lows, highs;
  lows.reserve(chars.size());
  highs.reserve(chars.size());
  for (const LayerChar& ch : chars) {
    lows.push_back(std::min(ch.bottom, ch.top));
    highs.push_back(std::max(ch.bottom, ch.top));
  }
  return BandIndex(lows, highs);
}

}  // namespace

RectTextReader::RectTextReader(std::vector<LayerChar> chars)
    : chars_(std::move(chars)), index_(index_boxes(chars_)), first_not_space_(chars_.size()) {
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    if (chars_[i].unicode != U' ') {
      first_not_space_ = i;
      break;
    }
  }
}

std::string RectTextReader::text(const TextRectF& rect) const {
  // Only the characters from the first one inside to the one after the last one inside add to
  // the text; before the first, all that counts is whether anything but spaces came.
  index_.candidates(rect.bottom, rect.top, found_);
  std::size_t first = chars_.size(), last = 0;
  for (std::uint32_t i : found_) {
    if (!boxes_overlap(rect, chars_[i])) continue;
    first = std::min<std::size_t>(first, i);
    last = std::max<std::size_t>(last, i);
  }
  std::string out;
  if (first == chars_.size()) return out;
  float line_y = 0;
  bool after_inside = false;                   // the last character was inside
  bool line_break = first_not_space_ < first;  // something other than a space since then
  const std::size_t end = std::min(last + 2, chars_.size());
  for (std::size_t i = first; i < end; ++i) {
    const LayerChar& ch = chars_[i];
    if (boxes_overlap(rect, ch)) {
      if (std::fabs(line_y - ch.origin_y) > 0 && !after_inside && line_break) {
        line_y = ch.origin_y;
        if (!out.empty()) out += "\r\n";
      }
      after_inside = true;
      line_break = false;
      if (ch.unicode != 0) quiva::append_utf8(out, ch.unicode);
    } else if (ch.unicode == U' ') {
      if (after_inside) {
        out.push_back(' ');
        after_inside = false;
        line_break = false;
      }
    } else {
      after_inside = false;
      line_break = true;
    }
  }
  return out;
}

BandIndex index_centres(const std::vector<PageChar>& chars) {
  std::vector<float> centres;
  centres.reserve(chars.size());
  for (const PageChar& ch : chars) centres.push_back(ch.centre_y);
  return BandIndex(centres, centres);
}

namespace {

TextSegment segment_of(std::string text, TextRectF r, const std::vector<PageChar>& chars,
                       const std::vector<std::uint32_t>* only) {
  TextSegment seg;
  const PageChar* first = nullptr;
  float max_size = 0.0f;
  std::vector<float> baselines;
  auto look = [&](const PageChar& ch) {
    if (r.left - 0.01f <= ch.centre_x && ch.centre_x <= r.right + 0.01f &&
        r.bottom - 0.01f <= ch.centre_y && ch.centre_y <= r.top + 0.01f) {
      if (first == nullptr) first = &ch;
      max_size = std::max(max_size, ch.font_size);
      baselines.push_back(ch.baseline);
    }
  };
  if (only != nullptr) {
    for (std::uint32_t i : *only) look(chars[i]);
  } else {
    for (const PageChar& ch : chars) look(ch);
  }
  if (first != nullptr) {
    seg.color = first->color;
    seg.font_name = first->font_name;
    seg.font_size = max_size;
    seg.baseline = median_upper(std::move(baselines));
  } else {
    seg.font_size = r.top - r.bottom;
    seg.baseline = r.bottom;
  }
  seg.text = std::move(text);
  seg.rects = {r};
  seg.x = r.left;
  seg.y = r.bottom;
  seg.width = std::fabs(r.right - r.left);
  seg.height = std::fabs(r.top - r.bottom);
  return seg;
}

}  // namespace

TextSegment make_segment(std::string text, TextRectF r, const std::vector<PageChar>& chars) {
  return segment_of(std::move(text), r, chars, nullptr);
}

TextSegment make_segment(std::string text, TextRectF r, const std::vector<PageChar>& chars,
                         const BandIndex& index) {
  std::vector<std::uint32_t> found;
  index.candidates(r.bottom - 0.01f, r.top + 0.01f, found);
  return segment_of(std::move(text), r, chars, &found);
}

namespace {

struct TextLine {
  std::vector<TextSegment> segments;
  float baseline;
  float font_size;
};

// The bounding box, size and rectangles of `from` folded into `into` (text apart).
void merge_geometry(TextSegment& into, const TextSegment& from) {
  const float right = std::max(into.x + into.width, from.x + from.width);
  const float top = std::max(into.y + into.height, from.y + from.height);
  into.x = std::min(into.x, from.x);
  into.y = std::min(into.y, from.y);
  into.width = std::max(1.0f, right - into.x);
  into.height = std::max(1.0f, top - into.y);
  into.font_size = std::max(into.font_size, from.font_size);
  into.rects.insert(into.rects.end(), from.rects.begin(), from.rects.end());
}

// The byte length of the first k characters of s.
std::size_t prefix_bytes(std::string_view s, std::size_t k) {
  std::size_t i = 0;
  for (; k > 0 && i < s.size(); --k) i += decode_utf8_at(s, i).len;
  return i;
}

bool no_space_after(char32_t c) {
  switch (c) {
    case U'"':
    case U'\'':
    case U'(':
    case U'-':
    case U'/':
    case U'[':
    case U'\\':
    case U'{':
      return true;
    default:
      return false;
  }
}

bool no_space_before(char32_t c) {
  switch (c) {
    case U'"':
    case U'\'':
    case U')':
    case U',':
    case U'-':
    case U'.':
    case U'/':
    case U':':
    case U';':
    case U'\\':
    case U']':
    case U'}':
      return true;
    default:
      return false;
  }
}

char32_t last_char(std::string_view s) {
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  const Utf8Char c = decode_utf8_at(s, start);
  return start + c.len == s.size() ? c.cp : 0xFFFD;
}

// The merged text of two neighbours of a line (A before B) separated by gap g.
std::string merge_piece_text(std::string a_in, std::string b_in, float g, bool letter_pair,
                             float word_gap, float letter_gap) {
  if (a_in.empty()) return b_in;
  if (b_in.empty()) return a_in;
  std::string_view a = a_in;
  std::string_view b = b_in;
  if (g < 0.0f) {
    const std::size_t kmax = std::min(char_count(a), char_count(b));
    for (std::size_t k = kmax; k >= 1; --k) {
      const std::size_t nb = prefix_bytes(b, k);
      if (nb <= a.size() && a.substr(a.size() - nb) == b.substr(0, nb)) {
        b.remove_prefix(nb);
        break;
      }
    }
    if (b.empty()) return normalize_extracted_text(a);
  }
  if (!(ends_with_white_space(a) && starts_with_white_space(b)) && letter_pair &&
      letter_gap > 0.0f && g <= letter_gap) {
    a = trim_end(a);
    b = trim_start(b);
  }
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  const bool glued = no_space_after(last_char(a)) || no_space_before(decode_utf8_at(b, 0).cp);
  std::string joined(a);
  if (!glued && g > word_gap) joined.push_back(' ');
  joined.append(b);
  return normalize_extracted_text(joined);
}

std::vector<TextLine> group_lines(std::vector<TextSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const TextSegment& p, const TextSegment& q) {
                     if (p.baseline != q.baseline) return p.baseline > q.baseline;
                     return p.x < q.x;
                   });
  std::vector<TextLine> lines;
  for (TextSegment& s : segments) {
    std::size_t best = lines.size();
    float best_d = 0.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const float d = std::fabs(s.baseline - lines[i].baseline);
      const float tol =
          std::min(3.0f, std::max(1.75f, 0.25f * std::min(s.font_size, lines[i].font_size)));
      if (d <= tol && (best == lines.size() || d < best_d)) {
        best = i;
        best_d = d;
      }
    }
    if (best == lines.size()) {
      lines.push_back(TextLine{{}, s.baseline, s.font_size});
    }
    lines[best].segments.push_back(std::move(s));
  }
  return lines;
}

void add_line_pieces(TextLine& line, std::vector<TextSegment>& pieces) {
  std::vector<TextSegment>& seg = line.segments;
  std::stable_sort(seg.begin(), seg.end(),
                   [](const TextSegment& p, const TextSegment& q) { return p.x < q.x; });
  const float c = line_gap_statistics(seg).column_gap;

  // Runs: cut where neighbours lie more than the column gap apart; each run's statistics
  // apply to its segments.
  std::vector<GapStatistics> stats(seg.size());
  std::size_t run_start = 0;
  for (std::size_t i = 1; i <= seg.size(); ++i) {
    if (i == seg.size() || gap_between(seg[i - 1], seg[i]) > c) {
      const GapStatistics st =
          line_gap_statistics(std::span<const TextSegment>(seg.data() + run_start, i - run_start));
      for (std::size_t k = run_start; k < i; ++k) stats[k] = st;
      run_start = i;
    }
  }
  std::vector<bool> single(seg.size());
  for (std::size_t i = 0; i < seg.size(); ++i) single[i] = char_count(trim(seg[i].text)) <= 1;

  // The line's segments are not needed after this: each is moved into its piece.
  pieces.push_back(std::move(seg[0]));
  for (std::size_t i = 1; i < seg.size(); ++i) {
    TextSegment& s = seg[i];
    TextSegment& p = pieces.back();
    const float g = gap_between(p, s);
    if (-std::max(2.0f, std::min(p.width, s.width)) <= g && g <= c) {
      p.text = merge_piece_text(std::move(p.text), std::move(s.text), g, single[i - 1] && single[i],
                                stats[i].word_gap, stats[i].letter_gap);
      merge_geometry(p, s);
    } else {
      pieces.push_back(std::move(s));
    }
  }
}

bool joins_paragraph(const TextSegment& q, const TextSegment& p) {
  const float sz = std::max(q.font_size, p.font_size);
  const float v = q.y - (p.y + p.height);
  if (p.y + p.height > q.y + q.height) return false;
  if (!(v >= -2.0f)) return false;
  if (!(v <= std::min(24.0f, std::max(2.0f, 1.25f * sz)))) return false;
  if (!(std::fabs(q.x - p.x) <= std::min(20.0f, std::max(4.0f, 1.1f * sz)))) return false;
  const float overlap = std::max(0.0f, std::min(q.x + q.width, p.x + p.width) - std::max(q.x, p.x));
  return overlap / std::max(1.0f, std::min(q.width, p.width)) >= 0.2f;
}

}  // namespace

std::vector<TextBlockWithRects> layout_segments(std::vector<TextSegment> segments) {
  std::vector<TextLine> lines = group_lines(segments);

  std::vector<TextSegment> pieces;
  for (TextLine& line : lines) add_line_pieces(line, pieces);

  std::vector<TextSegment> paragraphs;
  for (TextSegment& p : pieces) {
    if (!paragraphs.empty() && joins_paragraph(paragraphs.back(), p)) {
      TextSegment& q = paragraphs.back();
      std::string joined(trim_end(q.text));
      if (!joined.empty()) joined.push_back('\n');
      joined.append(trim_start(p.text));
      q.text = join_segment_texts(joined);
      merge_geometry(q, p);
    } else {
      paragraphs.push_back(std::move(p));
    }
  }

  std::vector<TextBlockWithRects> blocks;
  blocks.reserve(paragraphs.size());
  for (TextSegment& para : paragraphs) {
    TextBlockWithRects out;
    TextBlock& b = out.block;
    b.text = join_segment_texts(para.text);
    b.x = para.x;
    b.y = para.y;
    b.width = std::max(4.0f, para.width);
    b.height = std::max(4.0f, para.height);
    b.font_size = std::max(4.0f, para.font_size);
    b.color = std::move(para.color);
    b.font_name = std::move(para.font_name);
    b.bg_color = std::move(para.bg_color);
    b.display_x = b.x;
    b.display_y = b.y;
    b.display_width = b.width;
    b.display_height = b.height;
    out.rects = std::move(para.rects);
    blocks.push_back(std::move(out));
  }
  return blocks;
}

void apply_display_rotation(std::vector<TextBlockWithRects>& blocks, int rotation, float wd,
                            float hd) {
  if (rotation < 1 || rotation > 3) return;
  for (TextBlockWithRects& item : blocks) {
    TextBlock& b = item.block;
    const float right = b.x + b.width;
    const float top = b.y + b.height;
    switch (rotation) {
      case 1:
        b.display_x = b.y;
        b.display_y = hd - right;
        b.display_width = std::max(1.0f, top - b.y);
        b.display_height = std::max(1.0f, (hd - b.x) - (hd - right));
        break;
      case 2:
        b.display_x = wd - right;
        b.display_y = hd - top;
        b.display_width = std::max(1.0f, (wd - b.x) - (wd - right));
        b.display_height = std::max(1.0f, (hd - b.y) - (hd - top));
        break;
      case 3:
        b.display_x = wd - top;
        b.display_y = b.x;
        b.display_width = std::max(1.0f, (wd - b.y) - (wd - top));
        b.display_height = std::max(1.0f, right - b.x);
        break;
      default:
        break;
    }
  }
}

}  // namespace quiva::text
