#include "page_layout.h"

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/render/png_encode.h"

namespace quiva::docx {

namespace {

constexpr float kDpi = 150.0f;
constexpr int kMaxSide = 5000;  // pixels of a rendered picture, each side

bool same_style(const Run& a, const Run& b) {
  return a.font == b.font && std::fabs(a.size - b.size) < 0.25f && a.bold == b.bold &&
         a.italic == b.italic && a.color == b.color;
}

bool ends_with_space(const std::string& s) {
  return !s.empty() && (s.back() == ' ' || s.back() == '\t');
}

// Appends text to the paragraph's last run when the style matches, else a new run.
void append_text(Paragraph& para, const Run& style, std::string text) {
  if (!para.runs.empty() && same_style(para.runs.back(), style)) {
    para.runs.back().text += text;
    return;
  }
  Run run = style;
  run.text = std::move(text);
  para.runs.push_back(std::move(run));
}

struct Line {
  std::vector<TextPiece> pieces;
  float left = 0, bottom = 0, right = 0, top = 0;
  float size = 0;  // the largest font size
};

// Renders the page's area [left, right] x [bottom, top] (points, y upwards) as PNG.
std::string render_area(const PdfiumApi& api, FPDF_PAGE page, float left, float bottom, float right,
                        float top) {
  const float page_h = api.FPDF_GetPageHeightF(page);
  float scale = kDpi / 72.0f;
  const float w = right - left, h = top - bottom;
  if (!(w > 0) || !(h > 0)) return {};
  scale = std::min({scale, kMaxSide / w, kMaxSide / h});
  const int bw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int bh = std::max(1, static_cast<int>(std::lround(h * scale)));
  BitmapPtr bitmap = create_bitmap(api, bw, bh, FPDFBitmap_BGRA);
  if (!bitmap) return {};
  if (!api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, bw, bh, 0xFFFFFFFFUL)) return {};
  const FS_MATRIX matrix{scale, 0, 0, scale, -left * scale, -(page_h - top) * scale};
  const FS_RECTF clip{0, 0, static_cast<float>(bw), static_cast<float>(bh)};
  api.FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page, &matrix, &clip,
                                      FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = api.FPDFBitmap_GetStride(bitmap.get());
  if (pixels == nullptr || stride < bw * 4) return {};
  auto png = encode_png_rgba(pixels, static_cast<std::uint32_t>(bw), static_cast<std::uint32_t>(bh),
                             static_cast<std::size_t>(stride));
  if (!png) return {};
  return std::string(png->begin(), png->end());
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The family a Word user would pick: the document's font name without a subset tag and style
// suffix ("ABCDEF+Arial-BoldMT" gives "Arial"); the engine's family name (which may be the
// system font standing in for it) only when the document names none.
std::string family_of(std::string_view base, std::string family) {
  std::string name(base);
  if (name.size() > 7 && name[6] == '+') name = name.substr(7);
  const std::size_t dash = name.find_first_of("-,");
  if (dash != std::string::npos) name = name.substr(0, dash);
  return name.empty() ? family : name;
}

}  // namespace

void style_from_font_name(std::string_view name, bool& bold, bool& italic) {
  const std::string n = lower(name);
  bold = n.find("bold") != std::string::npos || n.find("black") != std::string::npos ||
         n.find("heavy") != std::string::npos || n.find("semibold") != std::string::npos;
  italic = n.find("italic") != std::string::npos || n.find("oblique") != std::string::npos;
}

Page lay_out(float width, float height, std::vector<TextPiece> texts,
             std::vector<PicturePiece> pictures) {
  Page page;
  page.width = width;
  page.height = height;

  // Lines: pieces sorted from the top, joined while they share most of their height.
  std::sort(texts.begin(), texts.end(), [](const TextPiece& a, const TextPiece& b) {
    return a.top != b.top ? a.top > b.top : a.left < b.left;
  });
  std::vector<Line> lines;
  for (TextPiece& piece : texts) {
    const float h = std::max(piece.top - piece.bottom, 0.1f);
    bool joined = false;
    if (!lines.empty()) {
      Line& line = lines.back();
      const float overlap = std::min(line.top, piece.top) - std::max(line.bottom, piece.bottom);
      const float smaller = std::min(std::max(line.top - line.bottom, 0.1f), h);
      if (overlap > 0.5f * smaller) {
        line.left = std::min(line.left, piece.left);
        line.right = std::max(line.right, piece.right);
        line.bottom = std::min(line.bottom, piece.bottom);
        line.top = std::max(line.top, piece.top);
        line.size = std::max(line.size, piece.style.size);
        line.pieces.push_back(std::move(piece));
        joined = true;
      }
    }
    if (!joined) {
      Line line{{}, piece.left, piece.bottom, piece.right, piece.top, piece.style.size};
      line.pieces.push_back(std::move(piece));
      lines.push_back(std::move(line));
    }
  }
  for (Line& line : lines) {
    std::sort(line.pieces.begin(), line.pieces.end(),
              [](const TextPiece& a, const TextPiece& b) { return a.left < b.left; });
  }

  // Margins from where the content starts, within reason.
  float content_left = width, content_top = 0;
  for (const Line& l : lines) content_left = std::min(content_left, l.left);
  for (const Line& l : lines) content_top = std::max(content_top, l.top);
  for (const PicturePiece& p : pictures) content_left = std::min(content_left, p.left);
  for (const PicturePiece& p : pictures) content_top = std::max(content_top, p.top);
  page.margin_left = std::clamp(content_left, 18.0f, std::max(18.0f, width / 4));
  page.margin_top = std::clamp(height - content_top, 18.0f, std::max(18.0f, height / 4));
  page.margin_right = std::min(36.0f, page.margin_left);
  page.margin_bottom = std::min(36.0f, page.margin_top);
  const float text_width = width - page.margin_left - page.margin_right;

  // Blocks in reading order: lines and pictures by their top edge.
  struct Block {
    float top;
    const Line* line;
    PicturePiece* picture;
  };
  std::vector<Block> blocks;
  for (const Line& l : lines) blocks.push_back({l.top, &l, nullptr});
  for (PicturePiece& p : pictures) blocks.push_back({p.top, nullptr, &p});
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Block& a, const Block& b) { return a.top > b.top; });

  float cursor = height - page.margin_top;  // the bottom of what was placed last
  const Line* previous = nullptr;
  for (const Block& block : blocks) {
    if (block.picture != nullptr) {
      PicturePiece& p = *block.picture;
      Paragraph para;
      float w = p.right - p.left, h = p.top - p.bottom;
      if (w > text_width) {
        h *= text_width / w;
        w = text_width;
      }
      para.picture = Picture{std::move(p.png), w, h};
      para.indent = std::max(0.0f, std::min(p.left - page.margin_left, text_width - w));
      para.space_before = std::clamp(cursor - p.top, 0.0f, 144.0f);
      cursor = std::min(cursor, p.top) - h;
      page.paragraphs.push_back(std::move(para));
      previous = nullptr;
      continue;
    }
    const Line& line = *block.line;
    const float line_height = std::max(line.top - line.bottom, line.size);
    const float gap = previous != nullptr ? previous->bottom - line.top : 0;
    const bool continues = previous != nullptr && gap < 0.7f * line_height &&
                           std::fabs(previous->size - line.size) < 0.5f &&
                           std::fabs(previous->left - line.left) < 3 * line.size;
    if (!continues) {
      Paragraph para;
      para.indent = std::clamp(line.left - page.margin_left, 0.0f, text_width / 2);
      para.space_before = std::clamp(cursor - line.top, 0.0f, 144.0f);
      page.paragraphs.push_back(std::move(para));
    }
    Paragraph& para = page.paragraphs.back();
    if (continues && !para.runs.empty() && !ends_with_space(para.runs.back().text)) {
      append_text(para, para.runs.back(), " ");
    }
    float last_right = line.left;
    bool first = true;
    for (const TextPiece& piece : line.pieces) {
      std::string text = piece.text;
      if (!first && !para.runs.empty() && !ends_with_space(para.runs.back().text) &&
          !text.empty() && text.front() != ' ' &&
          piece.left - last_right > 0.25f * piece.style.size) {
        text.insert(text.begin(), ' ');
      }
      append_text(para, piece.style, std::move(text));
      last_right = piece.right;
      first = false;
    }
    cursor = line.bottom;
    previous = &line;
  }
  return page;
}

Page read_page(const PdfiumApi& api, const PagePtr& page) {
  FPDF_PAGE p = page.get();
  const float width = api.FPDF_GetPageWidthF(p);
  const float height = api.FPDF_GetPageHeightF(p);
  std::vector<TextPiece> texts;
  std::vector<PicturePiece> pictures;

  TextPagePtr tp = load_text_page(api, page);
  const int count = api.FPDFPage_CountObjects(p);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(p, i);
    if (object == nullptr) continue;
    const int type = api.FPDFPageObj_GetType(object);
    float l = 0, b = 0, r = 0, t = 0;
    if (!api.FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) continue;
    if (type == FPDF_PAGEOBJ_TEXT && tp) {
      std::u16string units = read_utf16_bytes([&](void* buffer, unsigned long length) {
        return api.FPDFTextObj_GetText(object, tp.get(), static_cast<FPDF_WCHAR*>(buffer), length);
      });
      std::string text = utf16_to_utf8_lossy(units);
      std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
      if (trim_white_space(text).empty()) continue;
      TextPiece piece{std::move(text), l, b, r, t, {}};
      float size = 0;
      api.FPDFTextObj_GetFontSize(object, &size);
      FS_MATRIX m{1, 0, 0, 1, 0, 0};
      if (api.FPDFPageObj_GetMatrix(object, &m)) {
        const float scale = std::sqrt(m.c * m.c + m.d * m.d);
        if (scale > 0) size *= scale;
      }
      piece.style.size = size > 0 ? size : std::max(t - b, 1.0f);
      if (FPDF_FONT font = api.FPDFTextObj_GetFont(object); font != nullptr) {
        const std::string base = read_char_bytes([&](char* buffer, std::size_t length) {
          return api.FPDFFont_GetBaseFontName(font, buffer, length);
        });
        const std::string family = read_char_bytes([&](char* buffer, std::size_t length) {
          return api.FPDFFont_GetFamilyName(font, buffer, length);
        });
        style_from_font_name(base, piece.style.bold, piece.style.italic);
        piece.style.font = family_of(base, family);
      }
      unsigned int cr = 0, cg = 0, cb = 0, ca = 255;
      if (api.FPDFPageObj_GetFillColor(object, &cr, &cg, &cb, &ca)) {
        piece.style.color = ((cr & 0xFF) << 16) | ((cg & 0xFF) << 8) | (cb & 0xFF);
      }
      texts.push_back(std::move(piece));
    } else if (type == FPDF_PAGEOBJ_IMAGE) {
      l = std::max(l, 0.0f), b = std::max(b, 0.0f);
      r = std::min(r, width), t = std::min(t, height);
      if (r - l < 2 || t - b < 2) continue;
      std::string png = render_area(api, p, l, b, r, t);
      if (!png.empty()) pictures.push_back({l, b, r, t, std::move(png)});
    }
  }

  if (texts.empty()) {
    // A scan, or content the text objects do not reach: the page as one picture, so nothing is
    // lost.
    Page whole;
    whole.width = width;
    whole.height = height;
    whole.margin_left = whole.margin_right = whole.margin_top = whole.margin_bottom = 0;
    std::string png = render_area(api, p, 0, 0, width, height);
    if (!png.empty()) {
      Paragraph para;
      // A little under the page's height, so the picture does not spill onto a page of its own.
      para.picture = Picture{std::move(png), width - 1, height - 2};
      whole.paragraphs.push_back(std::move(para));
    }
    return whole;
  }
  return lay_out(width, height, std::move(texts), std::move(pictures));
}

}  // namespace quiva::docx
