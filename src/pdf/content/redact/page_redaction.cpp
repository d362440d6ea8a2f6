#include "pdf/content/redact/page_redaction.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "pdf/content/fonts.h"
#include "pdf/content/resources.h"

namespace quiva {

namespace {

constexpr const char* kPatternText =
    "Redazione di testo nei motivi PDF non supportata; nessun file salvato";

// Whether the page paints with a tiling pattern whose cell shows text. The pass does not look
// into pattern cells, and the engine's text layer does not either, so such a page is refused
// rather than reported clean. A cell that cannot be parsed is left to the pass as it is.
bool paints_with_text_pattern(QPDFObjectHandle resources, const std::vector<ContentOp>& ops) {
  QPDFObjectHandle patterns =
      resources.isDictionary() ? resources.getKey("/Pattern") : QPDFObjectHandle();
  if (!patterns.isInitialized() || !patterns.isDictionary()) return false;
  std::set<std::string> names;
  for (const ContentOp& op : ops) {
    if ((op.op != "scn" && op.op != "SCN") || op.operands.empty()) continue;
    QPDFObjectHandle last = op.operands.back();
    if (last.isName()) names.insert(last.getName());
  }
  for (const std::string& n : names) {
    QPDFObjectHandle pattern = patterns.getKey(n);
    if (!pattern.isStream()) continue;
    QPDFObjectHandle type = pattern.getDict().getKey("/PatternType");
    if (!type.isInteger() || type.getIntValue() != 1) continue;
    auto cell = parse_content_ops(pattern);
    if (cell && !find_text_show_ops(*cell).empty()) return true;
  }
  return false;
}

// min and max where a NaN gives way to a number.
float lesser(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

float greater(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::optional<AreaRect> annotation_rect(QPDFObjectHandle annot) {
  if (!annot.isDictionary()) return std::nullopt;
  QPDFObjectHandle r = annot.getKey("/Rect");
  if (!r.isArray() || r.getArrayNItems() != 4) return std::nullopt;
  float v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle n = r.getArrayItem(i);
    if (!n.isNumber()) return std::nullopt;
    v[i] = static_cast<float>(n.getNumericValue());
  }
  return AreaRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                  std::max(v[1], v[3])};
}

bool meets(const AreaRect& a, const AreaRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool refers_to(QPDFObjectHandle dict, const char* key, const std::set<QPDFObjGen>& ids) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isIndirect() && ids.count(v.getObjGen());
}

// Drops the removed annotations from the form's field tree; a field left without widgets goes
// too, so that its value does not stay behind. Returns whether `node` itself goes.
bool prune_field(QPDFObjectHandle node, const std::set<QPDFObjGen>& removed,
                 std::set<QPDFObjGen>& visited) {
  if (node.isIndirect()) {
    if (removed.count(node.getObjGen())) return true;
    if (!visited.insert(node.getObjGen()).second) return false;
  }
  if (!node.isDictionary()) return false;
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray() || kids.getArrayNItems() == 0) return false;
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle kid : kids.getArrayAsVector())
    if (!prune_field(kid, removed, visited)) kept.appendItem(kid);
  if (kept.getArrayNItems() == kids.getArrayNItems()) return false;
  if (kept.getArrayNItems() == 0) return true;
  node.replaceKey("/Kids", kept);
  return false;
}

std::size_t remove_annotations(QPDF& pdf, QPDFObjectHandle page,
                               const std::vector<AreaRect>& areas) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return 0;
  std::vector<QPDFObjectHandle> items = annots.getArrayAsVector();
  std::vector<bool> gone(items.size(), false);
  std::set<QPDFObjGen> ids;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto rect = annotation_rect(items[i]);
    if (!rect) continue;
    for (const AreaRect& a : areas) {
      if (meets(a, *rect)) {
        gone[i] = true;
        if (items[i].isIndirect()) ids.insert(items[i].getObjGen());
        break;
      }
    }
  }
  // Pop-ups and replies of a removed annotation would keep it (and its text) in the file.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].isDictionary()) continue;
      if (gone[i]) {
        QPDFObjectHandle popup = items[i].getKey("/Popup");
        if (popup.isIndirect() && ids.insert(popup.getObjGen()).second) changed = true;
        continue;
      }
      const bool linked = (items[i].isIndirect() && ids.count(items[i].getObjGen())) ||
                          refers_to(items[i], "/Parent", ids) || refers_to(items[i], "/IRT", ids);
      if (linked) {
        gone[i] = true;
        if (items[i].isIndirect()) ids.insert(items[i].getObjGen());
        changed = true;
      }
    }
  }
  const std::size_t count = static_cast<std::size_t>(std::count(gone.begin(), gone.end(), true));
  if (count == 0) return 0;
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!gone[i]) kept.appendItem(items[i]);
  page.replaceKey("/Annots", kept);

  QPDFObjectHandle acroform = pdf.getRoot().getKey("/AcroForm");
  if (acroform.isDictionary() && acroform.getKey("/Fields").isArray()) {
    QPDFObjectHandle fields = acroform.getKey("/Fields");
    QPDFObjectHandle kept_fields = QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> visited;
    bool pruned = false;
    for (QPDFObjectHandle f : fields.getArrayAsVector()) {
      if (prune_field(f, ids, visited))
        pruned = true;
      else
        kept_fields.appendItem(f);
    }
    if (pruned) acroform.replaceKey("/Fields", kept_fields);
  }
  return count;
}

}  // namespace

AreaRect displayed_area(const PageGeometry& g, double x, double y, double width, double height) {
  const double W = g.width, H = g.height;
  const double us[2] = {x * W, (x + width) * W};
  const double vs[2] = {(1 - y - height) * H, (1 - y) * H};
  const auto& m = g.matrix;
  float x0 = NAN, y0 = NAN, x1 = NAN, y1 = NAN;
  for (double u : us) {
    for (double v : vs) {
      const float px = static_cast<float>(m[0] * u + m[2] * v + m[4]);
      const float py = static_cast<float>(m[1] * u + m[3] * v + m[5]);
      x0 = lesser(x0, px);
      x1 = greater(x1, px);
      y0 = lesser(y0, py);
      y1 = greater(y1, py);
    }
  }
  return {x0, y0, x1, y1};
}

std::vector<QPDFObjectHandle> page_content_streams(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> out;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    out.push_back(contents);
  } else if (contents.isArray()) {
    for (QPDFObjectHandle item : contents.getArrayAsVector())
      if (item.isStream()) out.push_back(item);
  }
  return out;
}

Result<PageRedaction> redact_page_content(QPDF& pdf, QPDFObjectHandle page,
                                          const std::vector<AreaRect>& areas) {
  PageRedaction result;
  if (areas.empty()) return result;
  const FontMetricsTable fonts = read_page_font_metrics(page);

  std::vector<ContentOp> ops;
  const std::vector<QPDFObjectHandle> streams = page_content_streams(page);
  if (!streams.empty()) {
    QPDFObjectHandle joined = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle s : streams) joined.appendItem(s);
    auto parsed = parse_content_ops(streams.size() == 1 ? streams[0] : joined);
    if (!parsed)
      return fail(AppError::pdf("Analisi contenuto pagina per redazione fallita: " +
                                parsed.error().message()));
    ops = std::move(*parsed);
  }
  result.text_operations = remove_text_under_areas(ops, areas, false, fonts);

  auto resources = materialize_page_resources(page);
  if (!resources) return fail(resources.error());
  return qpdf_call([&]() -> Result<PageRedaction> {
    page.replaceKey("/Resources", *resources);
    QPDFObjectHandle own = page.getKey("/Resources");
    if (paints_with_text_pattern(own, ops)) return fail(AppError::pdf(kPatternText));
    auto inline_images = redact_page_xobjects(pdf, own, ops, areas, &result.xobjects);
    if (!inline_images) return fail(inline_images.error());

    if (result.text_operations > 0 || *inline_images > 0) {
      auto encoded = encode_content_ops(ops);
      if (!encoded)
        return fail(
            AppError::pdf("Codifica contenuto redatto fallita: " + encoded.error().message()));
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::move(*encoded)));
      result.content_replaced = true;
    }
    result.annotations = remove_annotations(pdf, page, areas);
    page.removeKey("/Thumb");  // a picture of the page as it was
    return result;
  });
}

}  // namespace quiva
