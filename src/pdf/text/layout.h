// Text blocks of a page and the geometry that rebuilds them from the engine's characters and
// text rectangles: segments, lines, pieces (words and phrases), paragraphs, blocks. Everything
// here is pure computation in 32-bit floats on PDF points (page user space, origin at the
// bottom left, y upwards); the engine side lives in text_blocks.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_number.h"

namespace quiva::text {

struct TextRectF {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool operator==(const TextRectF&) const = default;
};

// One block as the front end receives it; the JSON keys follow the field order.
struct TextBlock {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;
  float display_x = 0, display_y = 0, display_width = 0, display_height = 0;
  float font_size = 0;
  std::string color = "#000000";
  std::string font_name;
  std::string bg_color = "#ffffff";
};

// A block with the engine text rectangles merged into it, in merge order (never empty). For
// callers inside the native half only; the rectangles are never sent to the front end.
struct TextBlockWithRects {
  TextBlock block;
  std::vector<TextRectF> rects;
};

// A 32-bit float as the shortest JSON number that reads back as the same float.
using quiva::json_float;
void to_json(nlohmann::ordered_json& j, const TextBlock& block);

// One engine character: style, centre of its box and the y of its origin.
struct PageChar {
  std::string color = "#000000";
  std::string font_name = "Helvetica";
  float centre_x = 0, centre_y = 0;
  float baseline = 0;
  float font_size = 0;
};

// One character of the engine's text page as its reads of a rectangle's text see it: every
// character of the page, generated ones included, with its box as the engine keeps it.
struct LayerChar {
  char32_t unicode = 0;
  float left = 0, bottom = 0, right = 0, top = 0;  // as given: edges not ordered
  float origin_y = 0;
};

// Items with a vertical extent (low to high), found by the part of the page they reach: the
// extent of all of them is cut into bands, each listing the items that reach into it; an item
// that is not finite or spans many bands is a candidate of every query.
class BandIndex {
 public:
  BandIndex(const std::vector<float>& lows, const std::vector<float>& highs);
  // Ascending indexes of the items, among them every one whose extent meets [low, high]
  // (edges included); the caller tests each exactly. One query at a time (it uses scratch
  // space of the index).
  void candidates(float low, float high, std::vector<std::uint32_t>& out) const;

 private:
  std::size_t band_of(float y) const;
  std::size_t count_ = 0;
  float base_ = 0, band_height_ = 0;
  std::vector<std::vector<std::uint32_t>> bands_;
  std::vector<std::uint32_t> everywhere_;
  mutable std::vector<std::uint64_t> marks_;  // all clear between queries; one bit an item
};

// Reads the text of rectangles from a page's characters (every code a Unicode scalar value,
// every box finite) as the engine reads it: the characters whose box overlaps the rectangle (a
// positive overlap in both directions), in page order, a space between two runs of them when
// the page has one there, "\r\n" before a run that starts after other characters (not
// spaces) at another origin height, characters with code 0 left out. UTF-8.
class RectTextReader {
 public:
  explicit RectTextReader(std::vector<LayerChar> chars);
  std::string text(const TextRectF& rect) const;

 private:
  std::vector<LayerChar> chars_;
  BandIndex index_;
  std::size_t first_not_space_;  // the first character that is not a space, or the count
  mutable std::vector<std::uint32_t> found_;
};

// One engine text rectangle, or everything merged from several (a piece, a paragraph).
struct TextSegment {
  std::string text;  // normalised, not trimmed
  std::string color = "#000000";
  std::string font_name = "Helvetica";
  std::string bg_color = "#ffffff";
  std::vector<TextRectF> rects;
  float x = 0, y = 0, width = 0, height = 0;
  float baseline = 0;  // of the first rectangle; merging never changes it
  float font_size = 0;
};

struct GapStatistics {
  float word_gap = 0;    // a larger gap is a space between words
  float column_gap = 0;  // a larger gap cuts a line into runs that never join
  float letter_gap = 0;  // up to this, white space between single letters is dropped (0: off)
};

// Thresholds from the horizontal gaps between neighbours; `segments` holds at least one
// segment, in increasing x. Reads only text, x, width and font_size.
GapStatistics line_gap_statistics(std::span<const TextSegment> segments);
GapStatistics line_gap_statistics(const std::vector<TextSegment>& segments);

// The segment of one text rectangle (ordered edges) whose text, already normalised, is `text`:
// style from the characters whose centre lies in the rectangle (0.01 pt margin), else black
// Helvetica with the rectangle's height as size and its bottom as baseline.
TextSegment make_segment(std::string text, TextRectF rect, const std::vector<PageChar>& chars);

// The same, looking only at the characters `index` (built over the characters' centre heights)
// names for the rectangle's height.
TextSegment make_segment(std::string text, TextRectF rect, const std::vector<PageChar>& chars,
                         const BandIndex& index);

// The index of `chars` by their centre heights, for make_segment.
BandIndex index_centres(const std::vector<PageChar>& chars);

// Lines, pieces, paragraphs and blocks from the page's segments, in reading order.
std::vector<TextBlockWithRects> layout_segments(std::vector<TextSegment> segments);

// Fills the display rectangle for the page's /Rotate quarter turns (0 to 3) given the page size
// as displayed; any other value leaves the display rectangle equal to the block's own.
void apply_display_rotation(std::vector<TextBlockWithRects>& blocks, int rotation,
                            float displayed_width, float displayed_height);

}  // namespace quiva::text
