#include "pdf/text/commands.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"
#include "pdf/engine/text_chars.h"
#include "pdf/text/normalize.h"

namespace quiva {

void to_json(nlohmann::ordered_json& j, const TextRect& r) {
  j = nlohmann::ordered_json::object();
  j["left"] = text::json_float(r.left);
  j["top"] = text::json_float(r.top);
  j["right"] = text::json_float(r.right);
  j["bottom"] = text::json_float(r.bottom);
}

namespace {

// The text of the characters inside a rectangle (FPDFText_GetBoundedText). `scratch` is a
// buffer the caller reuses; when the text fits in it one call suffices (the engine reports how
// many code units it wrote), otherwise the text is read with the size-then-fill pair of calls.
std::string bounded_text(const PdfiumApi& api, FPDF_TEXTPAGE tp, double left, double top,
                         double right, double bottom, std::vector<unsigned short>& scratch) {
  if (!scratch.empty()) {
    const int cap = static_cast<int>(std::min<std::size_t>(scratch.size(), INT32_MAX));
    const int written =
        api.FPDFText_GetBoundedText(tp, left, top, right, bottom, scratch.data(), cap);
    if (written <= 0) return {};
    if (written < cap) {
      return text::utf16le_to_utf8_strict(scratch.data(), static_cast<std::size_t>(written));
    }
  }
  const int count = api.FPDFText_GetBoundedText(tp, left, top, right, bottom, nullptr, 0);
  if (count <= 0) return {};
  std::vector<unsigned short> buf(static_cast<std::size_t>(count), 0);
  const int written = api.FPDFText_GetBoundedText(tp, left, top, right, bottom, buf.data(), count);
  const std::size_t n = std::min(buf.size(), static_cast<std::size_t>(std::max(written, 0)));
  return text::utf16le_to_utf8_strict(buf.data(), n);
}

// "#rrggbb" in lower-case hex of three values up to 255, into `out`.
void colour_text(unsigned r, unsigned g, unsigned b, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char text[7] = {'#',          kHex[(r >> 4) & 15], kHex[r & 15], kHex[(g >> 4) & 15],
                        kHex[g & 15], kHex[(b >> 4) & 15], kHex[b & 15]};
  out.assign(text, sizeof text);
}

std::string colour_text(unsigned r, unsigned g, unsigned b) {
  std::string out;
  colour_text(r, g, b, out);
  return out;
}

// A command's hold on one page: the engine's session and, under it, the page.
struct PageSession {
  std::optional<EngineSession> engine;  // empty when the engine is not there
  PagePtr page;                         // empty then too
};

// Checks the path, takes the engine and opens the page. Without the engine the session comes
// back empty and without an error: each command answers that case its own way.
[[nodiscard]] Result<PageSession> open_page_session(std::string_view path,
                                                    std::uint32_t page_index) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  PageSession session{lock_reading_session(std::move(*canonical)), {}};
  if (!session.engine) return session;
  if (auto opened = session.engine->open(); !opened) return fail(opened.error());
  auto page = session.engine->page(page_index);
  if (!page) return fail(page.error());
  session.page = std::move(*page);
  return session;
}

constexpr const char* kTextLayerFailure = "Failed to load the page's text layer";

AppError text_layer_error(const PdfiumApi& api) {
  return AppError::pdf(pdfium_call_error_text(api, kTextLayerFailure));
}

}  // namespace

std::string read_page_text(const PdfiumApi& api, FPDF_PAGE page, FPDF_TEXTPAGE text_page) {
  FS_RECTF box{};
  float left = 0, bottom = 0, right = 0, top = 0;
  if (api.FPDF_GetPageBoundingBox(page, &box)) {
    left = box.left, right = box.right, bottom = box.bottom, top = box.top;
  } else {
    right = api.FPDF_GetPageWidthF(page);
    top = api.FPDF_GetPageHeightF(page);
  }
  if (left > right) std::swap(left, right);
  if (bottom > top) std::swap(bottom, top);
  // Room for every character as a surrogate pair and some line breaks: one read of the text
  // (the engine's count of a text without a buffer is in characters, not code units).
  const int chars = api.FPDFText_CountChars(text_page);
  std::vector<unsigned short> scratch(chars > 0 ? 2 * static_cast<std::size_t>(chars) + 64 : 0);
  return bounded_text(api, text_page, left, top, right, bottom, scratch);
}

[[nodiscard]] tl::expected<std::vector<TextBlockWithRects>, std::string> build_text_blocks(
    const PdfiumApi& api, FPDF_PAGE page, RectText source) {
  FPDF_TEXTPAGE tp = api.FPDFText_LoadPage(page);
  if (tp == nullptr) {
    return tl::unexpected(pdfium_call_error_text(api, kTextLayerFailure));
  }
  struct Closer {
    const PdfiumApi& api;
    FPDF_TEXTPAGE tp;
    ~Closer() { api.FPDFText_ClosePage(tp); }
  } closer{api, tp};

  const int n = api.FPDFText_CountChars(tp);
  std::vector<text::PageChar> chars;
  std::vector<text::TextSegment> segments;
  if (n > 0) {
    std::optional<TextPageChars> read = read_text_page_chars(api, tp, n);
    if (!read) return tl::unexpected(pdfium_call_error_text(api, kTextLayerFailure));
    const TextPageChars& page_chars = *read;
    chars.reserve(page_chars.chars.size());
    // Every character as the engine's rectangle reads see it, so that the text of each
    // rectangle is read here in one pass over them instead of one engine pass per rectangle.
    // Anything the engine might read otherwise (a code that is no Unicode scalar value, a box
    // that is not finite, a character it does not describe) leaves the reads to the engine.
    std::vector<text::LayerChar> layer;
    bool layer_exact = source == RectText::FromCharacters;
    layer.reserve(page_chars.chars.size());
    // Characters of one font point at the same name: it is checked once per run of them.
    std::uint32_t name_offset = 0, name_length = 0;
    std::optional<std::string> name;
    for (const FPDF_CHARINFO& c : page_chars.chars) {
      const bool has_origin = (c.flags & FPDF_CHARINFO_HAS_ORIGIN) != 0;
      const bool has_box = (c.flags & FPDF_CHARINFO_HAS_BOX) != 0;
      const double l = c.left, r = c.right, b = c.bottom, t = c.top, oy = c.origin_y;
      if (layer_exact) {
        const unsigned int u = c.unicode;
        const bool scalar = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
        if (has_origin && has_box && scalar && std::isfinite(l) && std::isfinite(r) &&
            std::isfinite(b) && std::isfinite(t) && std::isfinite(oy)) {
          layer.push_back({static_cast<char32_t>(u), static_cast<float>(l), static_cast<float>(b),
                           static_cast<float>(r), static_cast<float>(t), static_cast<float>(oy)});
        } else {
          layer_exact = false;
        }
      }
      if (!has_origin || !has_box || (c.flags & FPDF_CHARINFO_GENERATED) != 0) continue;
      float left = static_cast<float>(l), right = static_cast<float>(r);
      float bottom = static_cast<float>(b), top = static_cast<float>(t);
      if (left > right) std::swap(left, right);
      if (bottom > top) std::swap(bottom, top);
      text::PageChar ch;
      ch.baseline = static_cast<float>(oy);
      ch.centre_x = (left + right) * 0.5f;
      ch.centre_y = (bottom + top) * 0.5f;
      if ((c.flags & FPDF_CHARINFO_HAS_FILL) != 0 && c.fill_r <= 255 && c.fill_g <= 255 &&
          c.fill_b <= 255 && c.fill_a <= 255) {
        colour_text(c.fill_r, c.fill_g, c.fill_b, ch.color);
      }
      if (!name || c.font_name_offset != name_offset || c.font_name_length != name_length) {
        name_offset = c.font_name_offset;
        name_length = c.font_name_length;
        const std::string_view font = page_chars.font_name(c);
        name = !font.empty() && is_valid_utf8(font) ? std::string(font) : std::string();
      }
      if (!name->empty()) ch.font_name = *name;
      const float d = (c.flags & FPDF_CHARINFO_HAS_MATRIX) != 0 ? c.matrix.d : 0.0f;
      ch.font_size = static_cast<float>(c.font_size) * d;
      chars.push_back(std::move(ch));
    }

    // The rectangle count is asked once; a rectangle that cannot be read ends the list.
    const int rect_count = api.FPDFText_CountRects(tp, 0, n);
    std::optional<text::RectTextReader> reader;
    if (layer_exact) reader.emplace(std::move(layer));
    const text::BandIndex centres = text::index_centres(chars);
    std::vector<unsigned short> scratch(layer_exact ? 0 : static_cast<std::size_t>(n) + 64);
    for (int k = 0; k < rect_count; ++k) {
      double l = 0, t = 0, r = 0, b = 0;
      if (!api.FPDFText_GetRect(tp, k, &l, &t, &r, &b)) break;
      text::TextRectF rect{static_cast<float>(l), static_cast<float>(b), static_cast<float>(r),
                           static_cast<float>(t)};
      if (rect.left > rect.right) std::swap(rect.left, rect.right);
      if (rect.bottom > rect.top) std::swap(rect.bottom, rect.top);
      std::string t_norm = text::normalize_extracted_text(
          reader ? reader->text(rect)
                 : bounded_text(api, tp, rect.left, rect.top, rect.right, rect.bottom, scratch));
      if (text::trim(t_norm).empty()) continue;
      segments.push_back(text::make_segment(std::move(t_norm), rect, chars, centres));
    }
  }

  std::vector<TextBlockWithRects> blocks = text::layout_segments(std::move(segments));
  const int rotation = api.FPDFPage_GetRotation(page);
  if (rotation >= 1 && rotation <= 3 && !blocks.empty()) {
    text::apply_display_rotation(blocks, rotation, api.FPDF_GetPageWidthF(page),
                                 api.FPDF_GetPageHeightF(page));
  }
  return blocks;
}

[[nodiscard]] Result<std::string> extract_page_text(std::string_view path,
                                                    std::uint32_t page_index) {
  auto session = open_page_session(path, page_index);
  if (!session) return fail(session.error());
  if (!session->engine) return fail(pdfium_unavailable());
  const PdfiumApi& api = session->engine->api();
  TextPagePtr tp = load_text_page(api, session->page);
  if (!tp) return fail(text_layer_error(api));
  return read_page_text(api, session->page.get(), tp.get());
}

[[nodiscard]] Result<void> visit_page_texts(std::string canonical_path,
                                            const PageTextVisitor& visit) {
  std::optional<PdfiumGuard> guard = lock_pdfium();
  if (!guard) return fail(pdfium_unavailable());
  const PdfiumApi& api = guard->api();
  auto opened = open_document(api, canonical_path);
  if (!opened) return fail(opened.error());
  DocumentPtr doc = std::move(*opened);
  // The document outlives the holds of the lock it was read under; it is closed under one
  // too, whichever way the visit ends.
  struct CloseUnderLock {
    DocumentPtr& doc;
    const PdfiumApi& api;
    ~CloseUnderLock() {
      const std::optional<PdfiumGuard> closing = lock_pdfium(api);
      doc.reset();
    }
  } closer{doc, api};

  const int count = api.FPDF_GetPageCount(doc.get());
  for (int p = 0; p < count; ++p) {
    if (!guard) {
      // The document's own instance: its handles mean nothing to another.
      std::optional<PdfiumGuard> relocked = lock_pdfium(api);
      if (!relocked) return fail(pdfium_unavailable());
      guard.emplace(std::move(*relocked));
      // A fault in any call since the last page (another command's included) discards the
      // engine with every handle it gave out; the document then reads as empty and is opened
      // again.
      if (api.FPDF_GetPageCount(doc.get()) != count) {
        doc.reset();
        auto again = open_document(api, canonical_path);
        if (!again) return fail(again.error());
        doc = std::move(*again);
        if (api.FPDF_GetPageCount(doc.get()) != count) return {};  // no longer the same file
      }
    }
    std::optional<std::string> page_text;
    {
      PagePtr page = load_page(api, doc, p);
      TextPagePtr tp = page ? load_text_page(api, page) : TextPagePtr();
      if (tp) page_text = read_page_text(api, page.get(), tp.get());
    }
    guard.reset();  // other commands may use the engine while this page is searched
    if (!page_text) continue;
    if (!visit(static_cast<std::uint32_t>(p), *page_text)) break;
  }
  return {};
}

[[nodiscard]] Result<std::vector<SearchHit>> search_pdf(std::string_view path,
                                                        std::string_view query,
                                                        std::string_view mode) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  std::vector<SearchHit> out;
  if (text::trim(query).empty()) return out;

  const text::SearchMode search_mode = text::parse_search_mode(mode);
  std::optional<text::SearchRegex> regex;
  if (search_mode == text::SearchMode::Regex) {
    regex = text::SearchRegex::compile(query);
    if (!regex) {
      // The same pattern fails on every page: no hits, once the document has been opened
      // like for any other search.
      auto session = open_engine_session_at(std::move(*canonical));
      if (!session) return fail(session.error());
      return out;
    }
  }
  const std::string query_lower = text::LoweredText(query).text();

  auto visited =
      visit_page_texts(std::move(*canonical), [&](std::uint32_t p, const std::string& page_text) {
        const text::LoweredText lowered(page_text);
        const auto hits = text::find_page_hits(page_text, lowered, query_lower, search_mode,
                                               regex ? &*regex : nullptr);
        for (const auto& [s, l] : hits) {
          if (out.size() >= kMaxSearchHits) break;
          out.push_back(text::make_search_hit(page_text, s, l, p));
        }
        return out.size() < kMaxSearchHits;
      });
  if (!visited) return fail(visited.error());
  return out;
}

namespace {

// A character of the text layer, with its box when the engine gave one.
struct BoxedChar {
  char32_t cp;
  bool has_box;
  double left, right, bottom, top;
};

// The page's characters that are Unicode scalar values, in the text layer's order, each with
// its box; read under the engine lock, which is let go before the page is searched.
[[nodiscard]] Result<std::vector<BoxedChar>> read_boxed_chars(std::string canonical_path,
                                                              std::uint32_t page_index) {
  auto session = lock_reading_session(std::move(canonical_path));
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  const PdfiumApi& api = session->api();
  auto page = session->page(page_index);
  if (!page) return fail(page.error());
  TextPagePtr tp = load_text_page(api, *page);
  if (!tp) return fail(text_layer_error(api));
  const int n = api.FPDFText_CountChars(tp.get());
  std::vector<BoxedChar> chars;
  if (n > 0) chars.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const unsigned int u = api.FPDFText_GetUnicode(tp.get(), i);
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) continue;
    BoxedChar c{static_cast<char32_t>(u), false, 0, 0, 0, 0};
    c.has_box = api.FPDFText_GetCharBox(tp.get(), i, &c.left, &c.right, &c.bottom, &c.top) != 0;
    chars.push_back(c);
  }
  return chars;
}

}  // namespace

[[nodiscard]] Result<std::vector<TextRect>> get_search_rects(std::string_view path,
                                                             std::uint32_t page_index,
                                                             std::string_view query,
                                                             std::string_view mode) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  std::vector<TextRect> out;
  if (text::trim(query).empty()) return out;
  auto boxed = read_boxed_chars(std::move(*canonical), page_index);
  if (!boxed) return fail(boxed.error());

  std::vector<char32_t> chars;
  chars.reserve(boxed->size());
  for (const BoxedChar& c : *boxed) chars.push_back(c.cp);
  const auto matches = text::find_char_matches(chars, query, text::parse_search_mode(mode));
  for (const auto& [start, len] : matches) {
    float least_left = FLT_MAX, least_bottom = FLT_MAX;
    float most_right = -FLT_MAX, most_top = -FLT_MAX;
    for (std::size_t k = start; k < start + len && k < boxed->size(); ++k) {
      const BoxedChar& c = (*boxed)[k];
      if (!c.has_box) continue;
      float left = static_cast<float>(c.left), right = static_cast<float>(c.right);
      float bottom = static_cast<float>(c.bottom), top = static_cast<float>(c.top);
      if (left > right) std::swap(left, right);
      if (bottom > top) std::swap(bottom, top);
      // A comparison with NaN is false, so a value that is not a number changes nothing.
      if (left < least_left) least_left = left;
      if (bottom < least_bottom) least_bottom = bottom;
      if (right > most_right) most_right = right;
      if (top > most_top) most_top = top;
    }
    if (least_left == FLT_MAX) continue;
    out.push_back(TextRect{least_left, most_top, most_right, least_bottom});
  }
  return out;
}

[[nodiscard]] Result<std::vector<TextBlock>> get_text_blocks(std::string_view path,
                                                             std::uint32_t page_index) {
  auto session = open_page_session(path, page_index);
  if (!session) return fail(session.error());
  std::vector<TextBlock> out;
  if (!session->engine) return out;
  const PdfiumApi& api = session->engine->api();
  auto blocks = build_text_blocks(api, session->page.get());
  if (!blocks) return fail(AppError::pdf(blocks.error()));
  out.reserve(blocks->size());
  for (TextBlockWithRects& b : *blocks) out.push_back(std::move(b.block));
  return out;
}

namespace {

struct FillBox {
  float left, bottom, right, top;
  std::string colour;
};

std::optional<std::string> object_fill_colour(const PdfiumApi& api, FPDF_PAGEOBJECT obj) {
  unsigned int r = 0, g = 0, b = 0, a = 0;
  if (!api.FPDFPageObj_GetFillColor(obj, &r, &g, &b, &a)) return std::nullopt;
  if (r > 255 || g > 255 || b > 255 || a > 255) return std::nullopt;
  return colour_text(r, g, b);
}

}  // namespace

[[nodiscard]] Result<std::optional<TextBlock>> get_text_block_at_position(std::string_view path,
                                                                          std::uint32_t page_index,
                                                                          float pdf_x,
                                                                          float pdf_y) {
  auto session = open_page_session(path, page_index);
  if (!session) return fail(session.error());
  std::optional<TextBlock> best;
  if (!session->engine) return best;
  const PdfiumApi& api = session->engine->api();
  FPDF_PAGE page = session->page.get();
  TextPagePtr tp = load_text_page(api, session->page);
  if (!tp) return best;  // no text can be read without the text layer

  const int count = api.FPDFPage_CountObjects(page);
  std::vector<FillBox> boxes;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page, i);
    if (obj == nullptr || api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_PATH) continue;
    float l = 0, b = 0, r = 0, t = 0;
    if (!api.FPDFPageObj_GetBounds(obj, &l, &b, &r, &t)) continue;
    auto colour = object_fill_colour(api, obj);
    if (!colour) continue;
    boxes.push_back({l, b, r, t, std::move(*colour)});
  }

  float best_distance = 0;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page, i);
    if (obj == nullptr || api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_TEXT) continue;
    const std::u16string raw = read_utf16_bytes([&](void* buf, unsigned long len) {
      return api.FPDFTextObj_GetText(obj, tp.get(), static_cast<FPDF_WCHAR*>(buf), len);
    });
    const std::string utf8 = utf16_to_utf8_lossy(raw);
    const std::string_view trimmed = text::trim(utf8);
    if (trimmed.empty()) continue;
    FS_POINTF quad[4]{};
    if (!api.FPDFPageObj_GetRotatedBounds(obj, quad)) continue;
    float left = quad[0].x, right = quad[0].x, bottom = quad[0].y, top = quad[0].y;
    for (const FS_POINTF& q : quad) {
      left = std::min(left, q.x);
      right = std::max(right, q.x);
      bottom = std::min(bottom, q.y);
      top = std::max(top, q.y);
    }
    const float dx = pdf_x < left ? left - pdf_x : (pdf_x > right ? pdf_x - right : 0.0f);
    const float dy = pdf_y < bottom ? bottom - pdf_y : (pdf_y > top ? pdf_y - top : 0.0f);
    const float distance = std::sqrt(dy * dy + dx * dx);
    if (!(distance < 20.0f) || (best && !(distance < best_distance))) continue;

    TextBlock b;
    b.text.assign(trimmed);
    b.x = left;
    b.y = bottom;
    b.width = std::max(std::fabs(right - left), 4.0f);
    b.height = std::max(std::fabs(top - bottom), 4.0f);
    b.display_x = b.x;
    b.display_y = b.y;
    b.display_width = b.width;
    b.display_height = b.height;
    float size = 0;
    if (!api.FPDFTextObj_GetFontSize(obj, &size)) size = 0;
    FS_MATRIX m{};
    const float d = api.FPDFPageObj_GetMatrix(obj, &m) ? m.d : 0.0f;
    b.font_size = size * d;
    b.color = object_fill_colour(api, obj).value_or("#000000");
    b.font_name.clear();
    if (FPDF_FONT font = api.FPDFTextObj_GetFont(obj)) {
      std::string name = read_char_bytes(
          [&](char* buf, std::size_t len) { return api.FPDFFont_GetBaseFontName(font, buf, len); });
      if (is_valid_utf8(name)) b.font_name = std::move(name);
    }
    const float cx = (left + right) * 0.5f;
    const float cy = (bottom + top) * 0.5f;
    float best_area = FLT_MAX;
    for (const FillBox& box : boxes) {
      if (box.left <= cx && cx <= box.right && box.bottom <= cy && cy <= box.top) {
        const float area = (box.right - box.left) * (box.top - box.bottom);
        if (area < best_area) {
          best_area = area;
          b.bg_color = box.colour;
        }
      }
    }
    best = std::move(b);
    best_distance = distance;
  }
  return best;
}

}  // namespace quiva
