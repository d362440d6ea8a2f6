#include "pdf/ocr/text_layer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/content/content_stream.h"
#include "pdf/content/fonts.h"
#include "pdf/content/output.h"
#include "pdf/content/overlay.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/resources.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"

namespace quiva {

namespace {

constexpr std::uint32_t kMaxSide = 10000;
constexpr std::uint64_t kMaxPixels = 64000000;
constexpr const char* kLayerFont = "Helvetica";

// A font name that none of `pages` uses yet (their own resources and those they inherit), so
// that one name serves every page, also through a resource dictionary that pages share.
Result<std::string> free_font_name(const std::vector<QPDFObjectHandle>& all,
                                   const std::vector<OcrPage>& pages) {
  std::set<std::string> used;
  for (const OcrPage& words : pages) {
    if (words.index >= all.size()) return fail(AppError::pdf("Pagina OCR inesistente"));
    auto resources = materialize_page_resources(all[words.index]);
    if (!resources) return fail(resources.error());
    QPDFObjectHandle fonts = resources->getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys()) used.insert(key);
  }
  std::string name = "/QuivaOcr";
  for (int n = 1; used.count(name) != 0; ++n) name = "/QuivaOcr" + std::to_string(n);
  return name;
}

// The width of `bytes` (WinAnsi codes) in Helvetica at size 1.
float natural_width(std::string_view bytes) {
  const auto* widths = standard_font_widths(kLayerFont);
  float total = 0;
  for (unsigned char c : bytes) {
    const float w = (widths != nullptr && c >= 32) ? (*widths)[c - 32] : 500;
    total += w / 1000.0f;
  }
  return total;
}

// The layer's operations for one page whose displayed size is `g`.
std::vector<ContentOp> layer_ops(const OcrPage& page, const PageGeometry& g,
                                 const std::string& font) {
  const float sx = g.width / static_cast<float>(page.image_width);
  const float sy = g.height / static_cast<float>(page.image_height);
  std::vector<ContentOp> ops;
  ops.push_back(op_plain("q"));
  const auto& m = g.matrix;
  ops.push_back(op_reals("cm", {m[0], m[1], m[2], m[3], m[4], m[5]}));
  ops.push_back(op_plain("BT"));
  ops.push_back({"Tr", {integer_operand(3)}});
  float current_size = -1;
  for (const OcrWord& word : page.words) {
    const std::string bytes = encode_winansi_bytes(word.text);
    if (bytes.empty() || word.right <= word.left || word.bottom <= word.top) continue;
    const float left = static_cast<float>(word.left) * sx;
    const float width = static_cast<float>(word.right - word.left) * sx;
    const float height = static_cast<float>(word.bottom - word.top) * sy;
    // The box's bottom is the baseline, near enough: a search hit covers the word's box.
    const float baseline = g.height - static_cast<float>(word.bottom) * sy;
    const float size = std::max(1.0f, std::round(height * 10.0f) / 10.0f);
    const float natural = natural_width(bytes) * size;
    const float scaling = natural > 0 ? std::clamp(100.0f * width / natural, 1.0f, 1000.0f) : 100;
    if (size != current_size) {
      ops.push_back({"Tf", {name_operand(font), real_operand(size)}});
      current_size = size;
    }
    ops.push_back(op_reals("Tz", {std::round(scaling * 100.0f) / 100.0f}));
    ops.push_back(op_reals("Tm", {1, 0, 0, 1, std::round(left * 100.0f) / 100.0f,
                                  std::round(baseline * 100.0f) / 100.0f}));
    ops.push_back({"Tj", {string_operand(bytes)}});
  }
  ops.push_back(op_plain("ET"));
  ops.push_back(op_plain("Q"));
  return ops;
}

// The layer goes on top of the page through the paint-over primitive: the page's own streams,
// untouched, between q and Q, the layer after them, the font merged into the resources.
Result<void> add_layer(QPDF& pdf, QPDFObjectHandle page, const OcrPage& words,
                       const std::string& name, QPDFObjectHandle fragment,
                       const ContentWrap& wrap) {
  auto geometry = page_display_geometry(page);
  if (!geometry) return fail(geometry.error());
  auto encoded = encode_content_ops(layer_ops(words, *geometry, name));
  if (!encoded)
    return fail(AppError::pdf("Errore codifica contenuto: " + encoded.error().message()));
  const std::string ops = std::move(*encoded);
  if (auto added = add_page_overlay(pdf, page, PageOverlay{ops, fragment}, &wrap); !added)
    return added;
  // The layer, the last stream of the new /Contents, is compressed; the page's own streams
  // stay as they were.
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isArray() && contents.getArrayNItems() > 0)
    store_stream_data(contents.getArrayItem(contents.getArrayNItems() - 1), ops);
  return {};
}

}  // namespace

Result<GreyPage> render_grey_page(EngineSession& session, std::uint32_t index, float dpi) {
  const PdfiumApi& api = session.api();
  auto page = session.page(index);
  if (!page) return fail(page.error());
  const float scale = dpi / 72.0f;
  const double width = std::floor(api.FPDF_GetPageWidthF(page->get()) * scale);
  const double height = std::floor(api.FPDF_GetPageHeightF(page->get()) * scale);
  if (!(width >= 1 && height >= 1) || width > kMaxSide || height > kMaxSide ||
      width * height > static_cast<double>(kMaxPixels)) {
    return fail(AppError::pdf("La pagina " + std::to_string(index + 1) +
                              " è troppo grande per il riconoscimento"));
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  BitmapPtr bitmap = create_bitmap(api, w, h, FPDFBitmap_BGRx);
  if (!bitmap || !api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFFUL))
    return fail(
        AppError::pdf("Impossibile creare l'immagine della pagina " + std::to_string(index + 1)));
  api.FPDF_RenderPageBitmap(bitmap.get(), page->get(), 0, 0, w, h, 0, FPDF_ANNOT);
  const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = api.FPDFBitmap_GetStride(bitmap.get());
  if (pixels == nullptr || stride < w * 4)
    return fail(
        AppError::pdf("Impossibile creare l'immagine della pagina " + std::to_string(index + 1)));
  GreyPage grey{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  grey.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row =
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* out =
        grey.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * 4;  // B, G, R, x
      out[x] = static_cast<std::uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
    }
  }
  return grey;
}

Result<void> add_text_layers(QPDF& pdf, const std::vector<OcrPage>& pages) {
  return qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> all = pdf.getAllPages();
    std::vector<OcrPage> layered;
    for (const OcrPage& words : pages) {
      if (words.index >= all.size()) return fail(AppError::pdf("Pagina OCR inesistente"));
      if (!words.words.empty() && words.image_width != 0 && words.image_height != 0)
        layered.push_back(words);
    }
    if (layered.empty()) return {};
    auto name = free_font_name(all, layered);
    if (!name) return fail(name.error());
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey(*name, add_font_object(pdf, kLayerFont));
    QPDFObjectHandle fragment = QPDFObjectHandle::newDictionary();
    fragment.replaceKey("/Font", fonts);
    // One q and one Q stream serve every page.
    const ContentWrap wrap = new_content_wrap(pdf);
    for (const OcrPage& words : layered) {
      if (auto added = add_layer(pdf, all[words.index], words, *name, fragment, wrap); !added)
        return added;
    }
    return {};
  });
}

}  // namespace quiva
