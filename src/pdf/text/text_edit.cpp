#include "pdf/text/text_edit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "core/atomic_file.h"
#include "core/json_args.h"
#include "core/json_message.h"
#include "core/logging.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/content/resources.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"
#include "pdf/text/commands.h"
#include "pdf/text/edit_background.h"
#include "pdf/text/edit_fallback.h"
#include "pdf/text/normalize.h"

namespace quiva {

namespace text {

namespace {

using Refusal = tl::unexpected<std::string>;

constexpr std::string_view kKeys[9] = {"x",        "y",         "width", "height",  "original_text",
                                       "new_text", "font_size", "color", "bg_color"};
constexpr std::size_t kRequired = 8;

tl::expected<void, std::string> set_field(TextEditPayload& e, std::size_t i,
                                          const nlohmann::json& v) {
  const auto set = [](auto& field, auto read) -> tl::expected<void, std::string> {
    if (!read) return Refusal(read.error());
    field = std::move(*read);
    return {};
  };
  switch (i) {
    case 0:
      return set(e.x, json_read::as_f32(v));
    case 1:
      return set(e.y, json_read::as_f32(v));
    case 2:
      return set(e.width, json_read::as_f32(v));
    case 3:
      return set(e.height, json_read::as_f32(v));
    case 4:
      return set(e.original_text, json_read::as_string(v));
    case 5:
      return set(e.new_text, json_read::as_string(v));
    case 6:
      return set(e.font_size, json_read::as_f32(v));
    case 7:
      return set(e.color, json_read::as_string(v));
    default:
      return set(e.bg_color, json_read::as_string(v));
  }
}

tl::expected<TextEditPayload, std::string> read_one(const nlohmann::json& v) {
  // The object keeps the last of a repeated key's values, which is not taken.
  if (auto repeated = repeated_key(v)) return Refusal("duplicate field `" + *repeated + "`");
  return json_read::read_record<TextEditPayload>(v, kKeys, kRequired, kRequired, "TextEditPayload",
                                                 set_field);
}

struct Bounds {
  float left = 0, bottom = 0, right = 0, top = 0;
};

std::optional<Bounds> object_bounds(const PdfiumApi& api, FPDF_PAGEOBJECT obj) {
  FS_POINTF quad[4]{};
  if (!api.FPDFPageObj_GetRotatedBounds(obj, quad)) return std::nullopt;
  Bounds b{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
  for (const FS_POINTF& q : quad) {
    b.left = std::min(b.left, q.x);
    b.right = std::max(b.right, q.x);
    b.bottom = std::min(b.bottom, q.y);
    b.top = std::max(b.top, q.y);
  }
  return b;
}

bool meets(const Bounds& b, const TextEditPayload& e, float margin) {
  return b.left <= e.x + e.width + margin && b.right >= e.x - margin &&
         b.bottom <= e.y + e.height + margin && b.top >= e.y - margin;
}

// The object's text through a text layer made now, so that it shows the object as it is.
std::optional<std::u16string> object_text(const PdfiumApi& api, const PagePtr& page,
                                          FPDF_PAGEOBJECT obj) {
  TextPagePtr tp = load_text_page(api, page);
  if (!tp) return std::nullopt;
  return read_utf16_bytes([&](void* buf, unsigned long len) {
    return api.FPDFTextObj_GetText(obj, tp.get(), static_cast<FPDF_WCHAR*>(buf), len);
  });
}

std::string font_base_name(const PdfiumApi& api, FPDF_PAGEOBJECT obj) {
  FPDF_FONT font = api.FPDFTextObj_GetFont(obj);
  if (font == nullptr) return {};
  std::string name = read_char_bytes(
      [&](char* buf, std::size_t len) { return api.FPDFFont_GetBaseFontName(font, buf, len); });
  return is_valid_utf8(name) ? name : std::string();
}

bool set_object_text(const PdfiumApi& api, FPDF_PAGEOBJECT obj, std::u16string text) {
  text.push_back(u'\0');
  return api.FPDFText_SetText(obj, reinterpret_cast<FPDF_WIDESTRING>(text.c_str())) != 0;
}

std::optional<MatchedTextObjects> find_edit_text_objects(
    const PdfiumApi& api, const PagePtr& page, const std::vector<TextBlockWithRects>& blocks,
    const TextEditPayload& e) {
  const TextBlockWithRects* block = nullptr;
  for (const TextBlockWithRects& b : blocks) {
    if (std::fabs(b.block.x - e.x) < 0.01f && std::fabs(b.block.y - e.y) < 0.01f &&
        std::fabs(b.block.width - e.width) < 0.01f &&
        std::fabs(b.block.height - e.height) < 0.01f && b.block.text == e.original_text) {
      block = &b;
      break;
    }
  }
  if (block == nullptr) return std::nullopt;
  TextPagePtr tp = load_text_page(api, page);
  if (!tp) return std::nullopt;
  MatchedTextObjects out;
  const int count = api.FPDFPage_CountObjects(page.get());
  const int chars = std::max(api.FPDFText_CountChars(tp.get()), 0);
  std::size_t t = 0;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page.get(), i);
    if (obj == nullptr || api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_TEXT) continue;
    const std::size_t ordinal = t++;
    const auto bounds = object_bounds(api, obj);
    if (!bounds || !meets(*bounds, e, 1.0f)) continue;
    std::size_t c = 0;
    bool rejected = false;
    for (int k = 0; k < chars && !rejected; ++k) {
      if (api.FPDFText_GetTextObject(tp.get(), k) != obj) continue;
      const unsigned cp = api.FPDFText_GetUnicode(tp.get(), k);
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || is_white_space(cp)) continue;
      double l = 0, r = 0, bo = 0, to = 0;
      if (!api.FPDFText_GetCharBox(tp.get(), k, &l, &r, &bo, &to)) continue;
      if (to - bo < 0.01 || r - l < 0.01) continue;
      if (block->rects.empty()) {
        rejected = true;
        break;
      }
      ++c;
      const float cx = static_cast<float>((l + r) * 0.5), cy = static_cast<float>((bo + to) * 0.5);
      bool inside = false;
      for (const TextRectF& rect : block->rects) {
        if (rect.left - 0.5f <= cx && cx <= rect.right + 0.5f && rect.bottom - 0.5f <= cy &&
            cy <= rect.top + 0.5f) {
          inside = true;
          break;
        }
      }
      if (!inside) rejected = true;
    }
    if (!rejected && c >= 1)
      out.objects.push_back({ordinal, bounds->left, bounds->bottom, bounds->right, bounds->top});
  }
  out.text_object_count = t;
  return out;
}

// Which text objects drew each edit's block, on the page as it stands; empty when the blocks
// cannot be built.
std::vector<std::optional<MatchedTextObjects>> match_fallback_edits(
    const PdfiumApi& api, const PagePtr& page, const std::vector<TextEditPayload>& edits) {
  std::vector<std::optional<MatchedTextObjects>> matches;
  auto blocks = build_text_blocks(api, page.get());
  if (!blocks) return matches;
  for (const TextEditPayload& e : edits)
    matches.push_back(find_edit_text_objects(api, page, *blocks, e));
  return matches;
}

}  // namespace

tl::expected<std::vector<TextEditPayload>, std::string> read_text_edits(
    const nlohmann::json& value) {
  if (!value.is_array()) return Refusal("invalid type: expected a sequence");
  std::vector<TextEditPayload> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto e = read_one(item);
    if (!e) return Refusal(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

bool font_needs_fallback(std::string_view font_name) {
  const std::string lower = to_lower_full(font_name);
  if (lower.find('+') != std::string::npos) return true;
  for (std::string_view word : {"symbol", "dingbats", "wingdings", "cidfont", "identity"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::string normalized_trimmed_text(std::string_view text) {
  std::string out;
  std::string piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
    piece.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    if (is_white_space(c.cp))
      flush();
    else
      piece.append(text.substr(i, c.len));
    i += c.len;
  }
  flush();
  return out;
}

}  // namespace text

namespace {

using namespace text;

constexpr std::string_view kLogTarget = "quiva_desktop_lib::pdf::text";

// What the object library sees of the page's fonts, which the engine does not tell.
struct PageFontFacts {
  // The names, without their subset tag, of the subset fonts the page can use (its resources
  // and those of the forms it draws, a few levels deep): the engine reports a font's base name
  // without the tag.
  std::set<std::string> subset_names;
  // The page's /Resources is there but no dictionary: the engine then sees none of the fonts
  // the page inherits, and would write its text with a font of its own.
  bool broken_resources = false;
};

// Empty facts when the object library cannot read the file.
PageFontFacts page_font_facts(const std::string& path, std::uint32_t page_index) {
  PageFontFacts facts;
  std::set<std::string>& out = facts.subset_names;
  auto loaded = qpdf_load_file(path);
  if (!loaded) return facts;
  auto collected = qpdf_call([&] {
    const std::vector<QPDFObjectHandle> pages = (*loaded)->getAllPages();
    if (page_index >= pages.size()) return;
    QPDFObjectHandle page = pages[page_index];
    // A /Resources that is no dictionary counts as none (this copy of the file is never saved).
    if (page.hasKey("/Resources") && !page.getKey("/Resources").isDictionary()) {
      facts.broken_resources = true;
      page.removeKey("/Resources");
    }
    auto resources = materialize_page_resources(page);
    if (!resources) return;
    std::vector<std::pair<QPDFObjectHandle, int>> pending = {{*resources, 0}};
    std::set<QPDFObjGen> seen;
    while (!pending.empty()) {
      auto [res, depth] = pending.back();
      pending.pop_back();
      if (!res.isDictionary()) continue;
      QPDFObjectHandle fonts = res.getKey("/Font");
      if (fonts.isDictionary()) {
        for (const std::string& key : fonts.getKeys()) {
          QPDFObjectHandle base = fonts.getKey(key);
          base = base.isDictionary() ? base.getKey("/BaseFont") : QPDFObjectHandle::newNull();
          if (!base.isName()) continue;
          const std::string name = base.getName().substr(1);
          const auto plus = name.find('+');
          if (plus != std::string::npos) out.insert(name.substr(plus + 1));
        }
      }
      QPDFObjectHandle xobjects = res.getKey("/XObject");
      if (!xobjects.isDictionary() || depth >= 4) continue;
      for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle x = xobjects.getKey(key);
        if (!x.isStream() || (x.isIndirect() && !seen.insert(x.getObjGen()).second)) continue;
        QPDFObjectHandle subtype = x.getDict().getKey("/Subtype");
        if (subtype.isName() && subtype.getName() == "/Form")
          pending.emplace_back(x.getDict().getKey("/Resources"), depth + 1);
      }
    }
  });
  (void)collected;
  return facts;
}

// How one edit goes: exchanged by the engine, or redrawn.
enum class Route { Exchanged, Fallback };

Route exchange_text(const PdfiumApi& api, const PagePtr& page, const TextEditPayload& e,
                    const PageFontFacts& fonts) {
  FPDF_PAGE p = page.get();
  const int count = api.FPDFPage_CountObjects(p);
  int candidate = -1, candidates = 0, nearest = -1;
  float best = FLT_MAX;
  const float ex = e.x + e.width * 0.5f, ey = e.y + e.height * 0.5f;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(p, i);
    if (obj == nullptr || api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_TEXT) continue;
    const auto b = object_bounds(api, obj);
    if (!b) continue;
    if (meets(*b, e, 3.0f)) {
      ++candidates;
      candidate = i;
    }
    const float dx = (b->left + b->right) * 0.5f - ex, dy = (b->bottom + b->top) * 0.5f - ey;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  // No readable text object: nothing to exchange, so the edit is redrawn.
  if (candidates > 1 || (candidates == 0 && nearest < 0)) return Route::Fallback;
  const bool only_nearest = candidates == 0;
  const int target = only_nearest ? nearest : candidate;

  FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(p, target);
  if (obj == nullptr) return Route::Fallback;
  const std::optional<std::u16string> old_text = object_text(api, page, obj);
  if (!old_text) return Route::Fallback;
  const std::string have = normalized_trimmed_text(utf16_to_utf8_lossy(*old_text));
  const std::string want = normalized_trimmed_text(e.original_text);
  // An object far from the edit is taken only when it holds exactly the edit's text; one the
  // edit's rectangle meets also when either text is empty.
  const bool same = only_nearest ? (!have.empty() && have == want)
                                 : (have.empty() || want.empty() || have == want);
  if (!same) return Route::Fallback;

  const std::string font = font_base_name(api, obj);
  if (font_needs_fallback(font) || fonts.subset_names.contains(font) || fonts.broken_resources)
    return Route::Fallback;
  const std::string replacement = e.new_text.empty() ? std::string(" ") : e.new_text;
  if (!set_object_text(api, obj, utf8_to_utf16(replacement))) {
    log_target(kLogTarget)
        .warn("PDFium set_text failed, using fallback font={} error={}", font,
              pdfium_call_error_text(api, "Cannot set the text"));
    return Route::Fallback;
  }
  // The font may lack a character of the new text: then the object shows something else, gets
  // its old text back and the edit is redrawn.
  const std::optional<std::u16string> shown = object_text(api, page, obj);
  if (!shown || normalized_trimmed_text(utf16_to_utf8_lossy(*shown)) !=
                    normalized_trimmed_text(replacement)) {
    set_object_text(api, obj, *old_text);
    return Route::Fallback;
  }
  return Route::Exchanged;
}

// The most characters a block can show when it is redrawn at the smallest size (6 points):
// lines 0.95 x 6 apart over its height, glyphs no narrower than 0.2 x 6 along its width. A text
// the engine exchanges in its own font runs past the block, so short blocks always take
// kMinTextLimit characters.
constexpr std::size_t kMinTextLimit = 2000;

std::size_t text_limit(const TextEditPayload& e) {
  const auto count = [](float length, float step) {
    if (!(length > 0)) return 1.0;
    return std::floor(std::min(static_cast<double>(length), 1e5) / step) + 1.0;
  };
  const double capacity = count(e.height, 0.95 * 6.0) * count(e.width, 0.2 * 6.0);
  return std::max(kMinTextLimit, static_cast<std::size_t>(std::min(capacity, 1e7)));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A text longer than its block could ever show is refused before the file is opened.
Result<void> check_text_lengths(const std::vector<TextEditPayload>& edits) {
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const std::size_t length = code_point_count(edits[i].new_text);
    const std::size_t limit = text_limit(edits[i]);
    if (length > limit)
      return fail(AppError::pdf("Testo troppo lungo nella modifica " + std::to_string(i + 1) +
                                ": " + std::to_string(length) +
                                " caratteri, il blocco ne contiene al più " +
                                std::to_string(limit)));
  }
  return {};
}

// At most two edits per text block of the page (and two on a page without blocks): the front
// end sends one per block it showed.
Result<void> check_edit_count(const PdfiumApi& api, FPDF_PAGE page, std::size_t edits) {
  if (edits <= 2) return {};
  auto blocks = build_text_blocks(api, page);
  const std::size_t count = blocks ? blocks->size() : 0;
  const std::size_t limit = 2 * std::max<std::size_t>(count, 1);
  if (edits <= limit) return {};
  return fail(AppError::pdf("Troppe modifiche per la pagina: " + std::to_string(edits) +
                            ", al più " + std::to_string(limit) + " (due per blocco di testo)"));
}

}  // namespace

Result<void> apply_text_edits(std::string_view path, std::uint32_t page_index,
                              const std::vector<TextEditPayload>& edits) {
  auto canonical = check_write_path(path);
  if (!canonical) return fail(canonical.error());
  if (edits.empty()) return {};
  if (auto lengths = check_text_lengths(edits); !lengths) return lengths;
  if (auto writable = check_output_writable(*canonical); !writable) return fail(writable.error());

  const PageFontFacts fonts = page_font_facts(*canonical, page_index);
  std::optional<EngineSession> session = lock_engine_session(*canonical);
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  const PdfiumApi& api = session->api();

  std::vector<TextEditPayload> fallback;
  std::vector<std::optional<Rgb>> colours;
  std::vector<std::optional<MatchedTextObjects>> matches;
  std::optional<AtomicFile> written;
  {
    auto page = session->page(page_index);
    if (!page) return fail(page.error());
    if (auto counted = check_edit_count(api, page->get(), edits.size()); !counted) return counted;
    const std::vector<std::optional<Rgb>> presampled =
        sample_image_backgrounds(api, page->get(), edits);
    PageRenderCache cache;
    bool changed = false;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      if (presampled[i]) {
        fallback.push_back(edits[i]);
        colours.push_back(presampled[i]);
        continue;
      }
      if (exchange_text(api, *page, edits[i], fonts) == Route::Exchanged) {
        changed = true;
        continue;
      }
      fallback.push_back(edits[i]);
      colours.push_back(sample_background_color(api, cache, page->get(), edits[i]));
    }

    if (changed) {
      if (!api.FPDFPage_GenerateContent(page->get()))
        return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot write the page content")));
      auto file = AtomicFile::create(*canonical);
      if (!file) return fail(AppError::pdf(file.error().message()));
      FdWriteSink sink(file->fd());
      if (!api.FPDF_SaveAsCopy(session->doc.get(), sink.get(), 0) || !sink.error().empty()) {
        std::string text = pdfium_call_error_text(api, "Cannot save the document");
        if (!sink.error().empty()) text += " (" + sink.error() + ")";
        return fail(AppError::pdf(text));
      }
      written = std::move(*file);
    } else if (!fallback.empty()) {
      matches = match_fallback_edits(api, *page, fallback);
    }
  }
  session->doc.reset();
  if (written) {
    if (auto committed = written->commit(); !committed)
      return fail(
          AppError::pdf("Impossibile sovrascrivere il file: " + committed.error().message()));
    // The engine rewrote the page's content: the objects of the redrawn blocks are looked up
    // again in the file as it now is, so that their glyphs go exactly (without a match the
    // rectangle decides, and a run wider than its block's glyph boxes would stay).
    if (!fallback.empty() && session->open()) {
      if (auto page = session->page(page_index); page)
        matches = match_fallback_edits(api, *page, fallback);
      session->doc.reset();
    }
  }
  if (fallback.empty()) return {};
  return rewrite_page_text_fallback(*canonical, page_index, fallback, colours, matches);
}

}  // namespace quiva
