#include "pdf/text/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quiva::text {
namespace {

// A one-rectangle segment at (x, y) of the given width, height, size and baseline (y when
// not given).
TextSegment seg(std::string text, float x, float y, float w, float h, float size,
                float baseline = NAN) {
  TextSegment s;
  s.text = std::move(text);
  s.x = x;
  s.y = y;
  s.width = w;
  s.height = h;
  s.font_size = size;
  s.baseline = std::isnan(baseline) ? y : baseline;
  s.rects = {{x, y, x + w, y + h}};
  return s;
}

std::vector<std::string> texts(const std::vector<TextBlockWithRects>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.block.text);
  return out;
}

TEST(LineGapStatistics, Thresholds) {
  struct Case {
    const char* name;
    std::vector<TextSegment> segments;
    float word_gap, column_gap, letter_gap;
  };
  std::vector<TextSegment> eight;
  float x = 0;
  const float gaps[] = {1, 1, 1, 1, 5, 5, 5};
  for (int i = 0; i < 8; ++i) {
    eight.push_back(seg("word", x, 0, 20, 10, 10));
    if (i < 7) x += 20 + gaps[i];
  }
  auto letters = [](bool trailing_space) {
    std::vector<TextSegment> v;
    const char* l[] = {"H", "E", "L", "L", "O"};
    for (int i = 0; i < 5; ++i)
      v.push_back(
          seg(std::string(l[i]) + (trailing_space ? " " : ""), 100.0f + 10.0f * i, 0, 8, 12, 12));
    return v;
  };
  const Case cases[] = {
      {"one segment of size 12", {seg("Hello", 0, 0, 30, 12, 12)}, 2.16f, 10.2f, 0},
      {"size below 1 counts as 1", {seg("Hello", 0, 0, 30, 12, 0.5f)}, 1.5f, 3.0f, 0},
      {"two words, gap 4",
       {seg("Hello", 100, 0, 30, 12, 12), seg("world", 134, 0, 31, 12, 12)},
       2.16f,
       10.2f,
       0},
      {"break between gaps 1 and 5", eight, std::sqrt(5.0f), 8.5f, 0},
      {"letter-spaced single letters", letters(true), 3.0f, 10.2f, 3.0f},
      {"single letters without spaces", letters(false), 3.0f, 10.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GapStatistics st = line_gap_statistics(c.segments);
    EXPECT_FLOAT_EQ(st.word_gap, c.word_gap);
    EXPECT_FLOAT_EQ(st.column_gap, c.column_gap);
    EXPECT_FLOAT_EQ(st.letter_gap, c.letter_gap);
  }
}

TEST(LineGapStatistics, MedianSizeIsTheUpperMiddle) {
  // Column gap 0.85 x median: sizes 10, 12, 30 and 10, 12 both give a median of 12.
  EXPECT_FLOAT_EQ(line_gap_statistics({seg("aaa", 0, 0, 10, 10, 10), seg("bbb", 40, 0, 10, 10, 12),
                                       seg("ccc", 80, 0, 10, 10, 30)})
                      .column_gap,
                  10.2f);
  EXPECT_FLOAT_EQ(
      line_gap_statistics({seg("aaa", 0, 0, 10, 10, 10), seg("bbb", 40, 0, 10, 10, 12)}).column_gap,
      10.2f);
}

TEST(MakeSegment, StyleFromCharactersInsideTheRectangle) {
  std::vector<PageChar> chars(4);
  chars[0] = {"#ff0000", "Times-Roman", 5, 5, 700, 10};              // outside
  chars[1] = {"#00ff00", "Helvetica-Bold", 100.005f, 705, 701, 12};  // inside the 0.01 margin
  chars[2] = {"#0000ff", "Courier", 110, 705, 703, 14};
  chars[3] = {"#0000ff", "Courier", 115, 705, 699, 9};
  const TextSegment s = make_segment("abc", {100.01f, 698, 120, 712}, chars);
  EXPECT_EQ(s.color, "#00ff00");
  EXPECT_EQ(s.font_name, "Helvetica-Bold");
  EXPECT_FLOAT_EQ(s.font_size, 14);
  EXPECT_FLOAT_EQ(s.baseline, 701);  // sorted 699, 701, 703: index 1
  EXPECT_FLOAT_EQ(s.width, 19.99f);

  const TextSegment empty = make_segment("x", {10, 20, 30, 32}, chars);
  EXPECT_EQ(empty.color, "#000000");
  EXPECT_EQ(empty.font_name, "Helvetica");
  EXPECT_FLOAT_EQ(empty.font_size, 12);
  EXPECT_FLOAT_EQ(empty.baseline, 20);
}

TEST(LayoutSegments, WordsLinesAndParagraphs) {
  struct Case {
    const char* name;
    std::vector<TextSegment> segments;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"gap above the word gap is a space",
       {seg("Hello", 100, 700, 30, 12, 12), seg("world", 134, 700, 31, 12, 12)},
       {"Hello world"}},
      {"gap above the column gap splits into two blocks",
       {seg("Hello", 100, 700, 30, 12, 12), seg("world", 143, 700, 31, 12, 12)},
       {"Hello", "world"}},
      {"overlapping rectangles share their letters",
       {seg("Hel", 100, 700, 18, 12, 12), seg("ello", 108, 700, 24, 12, 12)},
       {"Hello"}},
      {"letter-spaced heading",
       {seg("H ", 100, 700, 8, 12, 12), seg("E ", 110, 700, 8, 12, 12),
        seg("L ", 120, 700, 8, 12, 12), seg("L ", 130, 700, 8, 12, 12),
        seg("O ", 140, 700, 8, 12, 12)},
       {"HELLO"}},
      {"two lines with a common left edge",
       {seg("First line", 100, 700, 60, 12, 12), seg("second line", 100, 685.6f, 66, 12, 12)},
       {"First line\nsecond line"}},
      {"baselines 2 apart at size 12 share a line",
       {seg("left", 100, 700, 24, 12, 12, 700), seg("right", 128, 698, 30, 12, 12, 698)},
       {"left right"}},
      {"baselines 2 apart at size 6 are two lines",
       {seg("left", 100, 700, 12, 6, 6, 700), seg("right", 114, 698, 15, 6, 6, 698)},
       {"left", "right"}},
      {"no space after an opening parenthesis or before a comma",
       {seg("f(", 100, 700, 10, 12, 12), seg("b", 115, 700, 6, 12, 12),
        seg(",c)", 124, 700, 12, 12, 12), seg("d", 146, 700, 6, 12, 12)},
       {"f(b,c) d"}},
      {"two columns stay apart, the left column does not rejoin",
       {seg("Left one", 72, 700, 100, 12, 12), seg("Right one", 320, 700, 100, 12, 12),
        seg("Left two", 72, 686, 100, 12, 12), seg("Right two", 320, 686, 100, 12, 12)},
       {"Left one", "Right one", "Left two", "Right two"}},
      {"a piece above the paragraph's top never joins",
       {seg("rule", 100, 700, 40, 1, 12, 710), seg("tall", 100, 690, 40, 11.5f, 12, 690)},
       {"rule", "tall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(layout_segments(c.segments)), c.expected);
  }
}

TEST(LayoutSegments, BlockGeometryAndMinimums) {
  auto blocks = layout_segments(
      {seg("First line", 100, 700, 60, 12, 12), seg("second line", 100, 685.6f, 66, 12, 12)});
  ASSERT_EQ(blocks.size(), 1u);
  const TextBlock& b = blocks[0].block;
  EXPECT_FLOAT_EQ(b.x, 100);
  EXPECT_FLOAT_EQ(b.y, 685.6f);
  EXPECT_FLOAT_EQ(b.width, 66);
  EXPECT_FLOAT_EQ(b.height, 712 - 685.6f);
  EXPECT_EQ(blocks[0].rects.size(), 2u);
  EXPECT_EQ(blocks[0].rects[1], (TextRectF{100, 685.6f, 166, 697.6f}));

  auto tiny = layout_segments({seg("i", 10, 10, 2, 3, 0)});
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_FLOAT_EQ(tiny[0].block.width, 4);
  EXPECT_FLOAT_EQ(tiny[0].block.height, 4);
  EXPECT_FLOAT_EQ(tiny[0].block.font_size, 4);
  EXPECT_FLOAT_EQ(tiny[0].block.display_width, 4);
}

TEST(DisplayRotation, QuarterTurns) {
  struct Case {
    int rotation;
    float wd, hd;
    float x, y, w, h;
  };
  const Case cases[] = {
      {0, 612, 792, 100, 700, 50, 12},  {1, 792, 612, 700, 462, 12, 50},
      {2, 612, 792, 462, 80, 50, 12},   {3, 792, 612, 80, 100, 12, 50},
      {-1, 612, 792, 100, 700, 50, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    std::vector<TextBlockWithRects> blocks(1);
    TextBlock& b = blocks[0].block;
    b.x = b.display_x = 100;
    b.y = b.display_y = 700;
    b.width = b.display_width = 50;
    b.height = b.display_height = 12;
    apply_display_rotation(blocks, c.rotation, c.wd, c.hd);
    EXPECT_FLOAT_EQ(b.display_x, c.x);
    EXPECT_FLOAT_EQ(b.display_y, c.y);
    EXPECT_FLOAT_EQ(b.display_width, c.w);
    EXPECT_FLOAT_EQ(b.display_height, c.h);
  }
}

TEST(TextBlockJson, KeysInOrderAndFloatsReadBack) {
  TextBlock b;
  b.text = "Hi";
  b.x = 10.2f;
  b.font_size = 12;
  b.font_name = "Helvetica";
  const nlohmann::ordered_json j(b);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "x", "y", "width", "height", "display_x",
                                            "display_y", "display_width", "display_height",
                                            "font_size", "color", "font_name", "bg_color"}));
  EXPECT_EQ(j.dump().find("10.199"), std::string::npos);
  EXPECT_EQ(static_cast<float>(j["x"].get<double>()), 10.2f);
}

}  // namespace
}  // namespace quiva::text
