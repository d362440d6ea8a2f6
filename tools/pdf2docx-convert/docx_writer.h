// The parts of a Word document (WordprocessingML) built from laid-out pages, zipped with libzip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quiva::docx {

struct Run {
  std::string text;  // UTF-8
  std::string font;  // family name, empty for the default
  float size = 11;   // points
  bool bold = false;
  bool italic = false;
  std::uint32_t color = 0;  // 0xRRGGBB
};

// A picture placed in its own paragraph: PNG bytes and the size it is shown at.
struct Picture {
  std::string png;
  float width = 0, height = 0;  // points
};

struct Paragraph {
  std::vector<Run> runs;
  std::optional<Picture> picture;  // a picture paragraph has no runs
  float indent = 0;                // left indent from the margin, points
  float space_before = 0;          // points
};

struct Page {
  float width = 612, height = 792;  // points
  float margin_left = 72, margin_top = 72, margin_right = 72, margin_bottom = 72;
  std::vector<Paragraph> paragraphs;
};

// Text as XML character data: &, <, > and " escaped, characters XML 1.0 forbids (C0 controls
// other than tab, line feed and carriage return) dropped.
std::string xml_text(std::string_view utf8);

// The zipped document: one section per page (its own size and margins), so each page starts on
// a new page of the document. Errors are libzip's text.
[[nodiscard]] tl::expected<std::string, std::string> build_docx(const std::vector<Page>& pages);

}  // namespace quiva::docx
