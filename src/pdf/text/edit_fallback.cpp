#include "pdf/text/edit_fallback.h"

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "pdf/content/fonts.h"
#include "pdf/content/output.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/redact/text_runs.h"
#include "pdf/content/resources.h"
#include "pdf/engine/loader.h"

namespace quiva::text {

namespace {

Rgb colour_of(std::string_view text) {
  const auto c = parse_hex_color(text);
  return Rgb{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

bool blank(std::string_view s) {
  for (char32_t c : utf8_code_points(s))
    if (!is_white_space(c)) return false;
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Whether a font dictionary is one the edit route would add itself.
bool is_edit_font(QPDFObjectHandle font) {
  if (!font.isDictionary()) return false;
  QPDFObjectHandle base = font.getKey("/BaseFont");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  return base.isName() && base.getName() == "/Helvetica" && encoding.isName() &&
         encoding.getName() == "/WinAnsiEncoding";
}

// The page's resource dictionary to register the font in: its own when it is a dictionary
// (held directly or by reference); otherwise a new one holding what it inherits through the
// page tree, set on the page, so that the old content keeps its fonts and images.
QPDFObjectHandle page_resources_for_change(QPDFObjectHandle page) {
  QPDFObjectHandle own = page.getKey("/Resources");
  if (own.isDictionary()) return own;
  page.removeKey("/Resources");
  auto inherited = materialize_page_resources(page);
  QPDFObjectHandle res = inherited ? *inherited : QPDFObjectHandle::newDictionary();
  page.replaceKey("/Resources", res);
  return page.getKey("/Resources");
}

// Registers `font` in `resources` under the edit name (or the next free QuivaEditF<n> when the
// page uses that name for another font) and returns the name used.
std::string register_font(QPDFObjectHandle resources, QPDFObjectHandle font) {
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (!fonts.isDictionary()) {
    fonts = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    fonts = resources.getKey("/Font");
  }
  std::string name(kEditFontName);
  for (int n = 2; fonts.hasKey("/" + name) && !is_edit_font(fonts.getKey("/" + name)); ++n)
    name = "QuivaEditF" + std::to_string(n);
  fonts.replaceKey("/" + name, font);
  return name;
}

// The inverse of a displayed-page matrix, applied to a point.
std::array<float, 2> to_display(const std::array<float, 6>& m, float x, float y) {
  const float det = m[0] * m[3] - m[1] * m[2];
  const float dx = x - m[4], dy = y - m[5];
  return {(m[3] * dx - m[2] * dy) / det, (-m[1] * dx + m[0] * dy) / det};
}

}  // namespace

std::vector<ContentOp> edit_drawing_ops(const TextEditPayload& edit, std::optional<Rgb> sampled,
                                        std::string_view font) {
  const float x = edit.x, y = edit.y, w = edit.width, h = edit.height;
  const float s = std::min(std::max(edit.font_size, 6.0f), 96.0f);
  const Rgb text = colour_of(edit.color);
  const Rgb back = sampled ? *sampled : colour_of(blank(edit.bg_color) ? "#ffffff" : edit.bg_color);
  const float pl = std::max(0.12f * s, 1.5f);
  const float pb = std::max(0.22f * s, 1.5f);
  const float pt = std::max(0.18f * s, 1.5f);
  const std::vector<std::string> lines = split_lines(edit.new_text);
  std::size_t filled = 0;
  for (const std::string& line : lines) filled += blank(line) ? 0 : 1;
  const float L = static_cast<float>(std::max<std::size_t>(filled, 1));
  const float leading = std::clamp(h / L, 0.95f * s, 1.35f * s);
  float b = ((h + y) + (-0.82f * s)) + (-1.0f);

  std::vector<ContentOp> ops;
  ops.push_back(op_plain("q"));
  ops.push_back(op_reals("rg", {back.r, back.g, back.b}));
  ops.push_back(op_reals("re", {x - pl, y - pb, (pl + pl) + w, (pt + h) + pb}));
  ops.push_back(op_plain("f"));
  ops.push_back(op_plain("Q"));
  ops.push_back(op_plain("q"));
  ops.push_back(op_reals("rg", {text.r, text.g, text.b}));
  ops.push_back(op_plain("BT"));
  ops.push_back(ContentOp{"Tf", {name_operand(font), real_operand(s)}});
  for (const std::string& line : lines) {
    if (blank(line)) {
      b -= leading;
      continue;
    }
    ops.push_back(op_reals("Tm", {1, 0, 0, 1, x + 1.5f, b}));
    ops.push_back(ContentOp{"Tj", {string_operand(encode_winansi_bytes(line))}});
    b -= leading;
    if (b < y) break;
  }
  ops.push_back(op_plain("ET"));
  ops.push_back(op_plain("Q"));
  return ops;
}

Result<void> rewrite_page_text_fallback(
    const std::string& path, std::uint32_t page_index, const std::vector<TextEditPayload>& edits,
    const std::vector<std::optional<Rgb>>& colours,
    const std::vector<std::optional<MatchedTextObjects>>& matches) {
  if (edits.empty()) return {};
  auto loaded = load_pdf_with_repair(path);
  if (!loaded) return fail(loaded.error());
  QPDF& pdf = **loaded;

  auto done = qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    if (page_index >= pages.size())
      return fail(AppError::pdf("Pagina " + std::to_string(std::uint64_t{page_index} + 1) +
                                " inesistente: il documento ha " + std::to_string(pages.size()) +
                                (pages.size() == 1 ? " pagina" : " pagine")));
    QPDFObjectHandle page = pages[page_index];

    auto parsed = parse_content_ops(page.getKey("/Contents"));
    if (!parsed) return fail(parsed.error());
    std::vector<ContentOp> ops = std::move(*parsed);
    const std::vector<std::size_t> shows = find_text_show_ops(ops);

    OpAreaMap exact;
    std::vector<AreaRect> areas;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const std::optional<MatchedTextObjects>* m = i < matches.size() ? &matches[i] : nullptr;
      if (m && *m && (*m)->text_object_count == shows.size() && !(*m)->objects.empty()) {
        for (const MatchedTextObject& o : (*m)->objects) {
          if (o.ordinal < shows.size())
            exact[shows[o.ordinal]] = AreaRect{o.left, o.bottom, o.right, o.top};
        }
        continue;
      }
      // The block's box is made of glyph boxes, which side bearings keep inside the runs'
      // advances: runs are taken when they lie within the painted box (side padding included).
      const TextEditPayload& e = edits[i];
      const float pad = std::max(0.12f * std::min(std::max(e.font_size, 6.0f), 96.0f), 1.5f);
      areas.push_back(AreaRect{e.x - pad, e.y, e.x + e.width + pad, e.y + e.height});
    }
    const FontMetricsTable fonts = read_page_font_metrics(page);
    locate_text_runs(ops, areas, std::move(exact), true, fonts);

    ops.insert(ops.begin(), op_plain("q"));
    ops.push_back(op_plain("Q"));

    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    const std::string name = register_font(page_resources_for_change(page), font);

    // A turned page: draw in the displayed page's space, carried there by its matrix.
    std::optional<std::array<float, 6>> turn;
    if (auto geometry = page_display_geometry(page); geometry) {
      const auto& m = geometry->matrix;
      if (!(m[1] == 0 && m[2] == 0 && m[0] > 0 && m[3] > 0)) turn = m;
    }
    for (std::size_t i = 0; i < edits.size(); ++i) {
      TextEditPayload e = edits[i];
      if (turn) {
        const auto p = to_display(*turn, e.x, e.y);
        const auto q = to_display(*turn, e.x + e.width, e.y + e.height);
        e.x = std::min(p[0], q[0]);
        e.y = std::min(p[1], q[1]);
        e.width = std::fabs(q[0] - p[0]);
        e.height = std::fabs(q[1] - p[1]);
        ops.push_back(op_plain("q"));
        const auto& m = *turn;
        ops.push_back(op_reals("cm", {m[0], m[1], m[2], m[3], m[4], m[5]}));
      }
      const std::optional<Rgb> sampled = i < colours.size() ? colours[i] : std::nullopt;
      for (ContentOp& op : edit_drawing_ops(e, sampled, name)) ops.push_back(std::move(op));
      if (turn) ops.push_back(op_plain("Q"));
    }

    auto encoded = encode_content_ops(ops);
    if (!encoded) return fail(encoded.error());
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    store_stream_data(stream, std::move(*encoded));
    page.replaceKey("/Contents", stream);
    return {};
  });
  if (!done) return fail(done.error());
  return save_document_via_temp_file(path, pdf);
}

}  // namespace quiva::text
