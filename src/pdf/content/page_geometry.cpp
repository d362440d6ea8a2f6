#include "pdf/content/page_geometry.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace quiva {

namespace {

using ObjId = std::pair<int, int>;

AppError not_a_dictionary(QPDFObjectHandle obj) {
  return AppError::pdf("page tree object " + obj.getObjGen().unparse(' ') + " is " +
                       (obj.isNull() ? std::string("missing") : "not a dictionary"));
}

}  // namespace

std::optional<std::array<float, 4>> read_page_box(QPDFObjectHandle dict, std::string_view key) {
  const std::string k(key);
  if (!dict.isDictionary() || !dict.hasKey(k)) return std::nullopt;
  QPDFObjectHandle box = dict.getKey(k);  // QPDF follows the reference
  if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
  std::array<float, 4> out{};
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = box.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    const auto v = static_cast<float>(item.getNumericValue());
    if (!std::isfinite(v)) return std::nullopt;
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

Result<PageGeometry> page_display_geometry(QPDFObjectHandle page) {
  return qpdf_call([&]() -> Result<PageGeometry> {
    std::set<ObjId> visited;
    std::optional<std::array<float, 4>> media;
    std::optional<std::array<float, 4>> crop;
    std::optional<long long> rotate;
    QPDFObjectHandle node = page;
    while (true) {
      if (node.isIndirect()) {
        const QPDFObjGen og = node.getObjGen();
        if (!visited.insert({og.getObj(), og.getGen()}).second)
          return fail(AppError::pdf("Ciclo nella gerarchia delle pagine PDF"));
      }
      if (!node.isDictionary()) return fail(not_a_dictionary(node));
      if (!media) media = read_page_box(node, "/MediaBox");
      if (!crop) crop = read_page_box(node, "/CropBox");
      if (!rotate && node.hasKey("/Rotate")) {
        QPDFObjectHandle r = node.getKey("/Rotate");
        if (r.isInteger()) rotate = r.getIntValue();
      }
      QPDFObjectHandle parent = node.getKey("/Parent");
      // Only a reference continues the walk (a direct dictionary there ends it).
      if (!parent.isIndirect()) break;
      node = parent;
    }
    if (!media) return fail(AppError::pdf("MediaBox della pagina PDF mancante"));
    float llx = (*media)[0], lly = (*media)[1], urx = (*media)[2], ury = (*media)[3];
    if (crop) {
      llx = std::max(llx, (*crop)[0]);
      lly = std::max(lly, (*crop)[1]);
      urx = std::min(urx, (*crop)[2]);
      ury = std::min(ury, (*crop)[3]);
    }
    const float w = urx - llx;
    const float h = ury - lly;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
      return fail(AppError::pdf("Dimensioni della pagina PDF non valide"));
    long long r = rotate.value_or(0) % 360;
    if (r < 0) r += 360;
    PageGeometry g;
    switch (r) {
      case 0:
        g = {w, h, {1, 0, 0, 1, llx, lly}};
        break;
      case 90:
        g = {h, w, {0, 1, -1, 0, urx, lly}};
        break;
      case 180:
        g = {w, h, {-1, 0, 0, -1, urx, ury}};
        break;
      case 270:
        g = {h, w, {0, -1, 1, 0, llx, ury}};
        break;
      default:
        return fail(AppError::pdf("Rotazione della pagina PDF non valida"));
    }
    return g;
  });
}

}  // namespace quiva
