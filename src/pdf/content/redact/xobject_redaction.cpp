#include "pdf/content/redact/xobject_redaction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "pdf/content/output.h"
#include "pdf/content/redact/image_redaction.h"
#include "pdf/content/resources.h"

namespace quiva {

namespace {

constexpr const char* kFormText =
    "Redazione di testo nei moduli PDF non supportata; nessun file salvato";

// Forms below this many levels under the page are blanked, not walked.
constexpr unsigned kMaxFormDepth = 7;

enum class Kind { Image, Form, Neither };

// The content being walked: its names of XObjects and the resources it owns.
struct Scope {
  std::map<std::string, QPDFObjGen> table;  // "/Name" -> object
  QPDFObjectHandle resources;               // direct, owned by this content
};

struct Drawn {
  std::size_t index = 0;
  bool inline_image = false;
  std::string name;
  QPDFObjGen id;
  Kind kind = Kind::Neither;
  Matrix matrix{};
};

float number(QPDFObjectHandle o) {
  if (o.isInteger()) return static_cast<float>(o.getIntValue());
  if (o.isReal()) return static_cast<float>(o.getNumericValue());
  return 0;
}

Matrix six(const std::vector<QPDFObjectHandle>& v) {
  return {number(v[0]), number(v[1]), number(v[2]), number(v[3]), number(v[4]), number(v[5])};
}

void collect_xobject_refs(QPDFObjectHandle resources, std::map<std::string, QPDFObjGen>& table) {
  if (!resources.isDictionary()) return;
  QPDFObjectHandle x = resources.getKey("/XObject");
  if (!x.isDictionary()) return;
  for (const std::string& key : x.getKeys()) {
    QPDFObjectHandle v = x.getKey(key);
    if (v.isIndirect()) table[key] = v.getObjGen();
  }
}

Kind classify(QPDFObjectHandle obj) {
  if (!obj.isStream()) return Kind::Neither;
  QPDFObjectHandle dict = obj.getDict();
  QPDFObjectHandle subtype = dict.getKey("/Subtype");
  if (subtype.isName()) {
    if (subtype.getName() == "/Form") return Kind::Form;
    if (subtype.getName() == "/Image") return Kind::Image;
  }
  if (dict.hasKey("/Width")) return Kind::Image;
  if (dict.hasKey("/BBox")) return Kind::Form;
  return Kind::Neither;
}

class Redactor {
 public:
  Redactor(QPDF& pdf, const std::vector<AreaRect>& areas, XObjectRedactionStats& stats)
      : pdf_(pdf), areas_(areas), stats_(stats) {}

  Result<std::size_t> walk(std::vector<ContentOp>& ops, Scope& scope, const Matrix& start,
                           unsigned depth) {
    std::vector<Drawn> drawn;
    std::vector<Matrix> stack;
    Matrix current = start;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const ContentOp& op = ops[i];
      if (op.op == "q") {
        stack.push_back(current);
      } else if (op.op == "Q") {
        if (!stack.empty()) {
          current = stack.back();
          stack.pop_back();
        }
      } else if (op.op == "cm") {
        if (op.operands.size() > 5) current = multiply_matrix(six(op.operands), current);
      } else if (op.op == "Do") {
        if (op.operands.empty() || scope.table.empty()) continue;
        QPDFObjectHandle n = op.operands[0];
        if (!n.isName()) continue;
        auto it = scope.table.find(n.getName());
        if (it == scope.table.end()) continue;
        const Kind kind = classify(pdf_.getObject(it->second));
        if (kind == Kind::Neither) continue;
        drawn.push_back({i, false, it->first, it->second, kind, current});
      } else if (op.op == "BI") {
        drawn.push_back({i, true, {}, {}, Kind::Neither, current});
      }
    }

    std::vector<std::size_t> removed;
    for (const Drawn& d : drawn) {
      if (d.inline_image) {
        if (!area_pixel_rects(d.matrix, 1, 1, areas_).empty()) removed.push_back(d.index);
      } else if (d.kind == Kind::Image) {
        image(scope, d);
      } else {
        if (auto r = form(scope, d, depth); !r) return fail(r.error());
      }
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
      ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(*it));
    stats_.inline_images += removed.size();
    return removed.size();
  }

 private:
  // The page's copy of `original` (made on first use) and whether it is new.
  std::pair<QPDFObjectHandle, bool> own_copy(QPDFObjectHandle original) {
    if (copies_.count(original.getObjGen())) return {original, false};
    auto it = own_.find(original.getObjGen());
    if (it != own_.end()) return {it->second, false};
    QPDFObjectHandle copy = original.copyStream();
    own_.emplace(original.getObjGen(), copy);
    copies_.insert(copy.getObjGen());
    return {copy, true};
  }

  // Points `name` of the scope's own /XObject at `copy`.
  static void repoint(Scope& scope, const std::string& name, QPDFObjectHandle copy) {
    QPDFObjectHandle x = scope.resources.getKey("/XObject");
    if (!x.isDictionary()) {
      x = QPDFObjectHandle::newDictionary();
      scope.resources.replaceKey("/XObject", x);
    } else if (x.isIndirect()) {
      x = x.shallowCopy();
      scope.resources.replaceKey("/XObject", x);
    }
    x.replaceKey(name, copy);
  }

  void image(Scope& scope, const Drawn& d) {
    if (area_pixel_rects(d.matrix, 1, 1, areas_).empty()) return;
    QPDFObjectHandle original = pdf_.getObject(d.id);
    auto [copy, fresh] = own_copy(original);
    repoint(scope, d.name, copy);
    const OwnCopy masks = [this](QPDFObjectHandle m) { return own_copy(m).first; };
    switch (redact_image_xobject(copy, d.matrix, areas_, 0, masks)) {
      case ImageRedaction::Redacted:
        ++stats_.images_redacted;
        break;
      case ImageRedaction::Replaced:
        ++stats_.images_replaced;
        break;
      case ImageRedaction::Untouched:
        break;
    }
  }

  void blank(QPDFObjectHandle form) {
    form.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    form.getDict().removeKey("/Resources");
    ++stats_.forms_blanked;
  }

  Result<void> form(Scope& scope, const Drawn& d, unsigned depth) {
    QPDFObjectHandle original = pdf_.getObject(d.id);
    if (!original.isStream()) return {};
    QPDFObjectHandle dict = original.getDict();
    Matrix own{1, 0, 0, 1, 0, 0};
    QPDFObjectHandle m = dict.getKey("/Matrix");
    if (m.isArray() && m.getArrayNItems() >= 6) own = six(m.getArrayAsVector());
    const Matrix placement = multiply_matrix(own, d.matrix);

    QPDFObjectHandle bbox = dict.getKey("/BBox");
    if (bbox.isArray() && bbox.getArrayNItems() >= 4) {
      const auto v = bbox.getArrayAsVector();
      const float x0 = number(v[0]), y0 = number(v[1]), x1 = number(v[2]), y1 = number(v[3]);
      const float w = x1 - x0, h = y1 - y0;
      const auto& p = placement;
      const Matrix box{w * p[0],
                       w * p[1],
                       h * p[2],
                       h * p[3],
                       p[4] + x0 * p[0] + y0 * p[2],
                       p[5] + x0 * p[1] + y0 * p[3]};
      if (area_pixel_rects(box, 1, 1, areas_).empty()) return {};
    }
    // A form that draws itself is not walked a second time; that use stays as it is.
    if (std::find(open_.begin(), open_.end(), d.id) != open_.end()) return {};

    auto [copy, fresh] = own_copy(original);
    if (fresh) {
      QPDFObjectHandle r = copy.getDict().getKey("/Resources");
      QPDFObjectHandle mine = r.isDictionary() ? r.shallowCopy() : scope.resources.shallowCopy();
      inline_resource_categories(mine);
      copy.getDict().replaceKey("/Resources", mine);
    }
    repoint(scope, d.name, copy);

    if (depth > kMaxFormDepth) {
      blank(copy);
      return {};
    }
    auto ops = parse_content_ops(copy);
    if (!ops) {
      blank(copy);
      return {};
    }
    if (!find_text_show_ops(*ops).empty()) return fail(AppError::pdf(kFormText));

    Scope inner;
    inner.table = scope.table;
    inner.resources = copy.getDict().getKey("/Resources");
    collect_xobject_refs(inner.resources, inner.table);
    ++stats_.forms_walked;
    open_.push_back(d.id);
    auto removed = walk(*ops, inner, placement, depth + 1);
    open_.pop_back();
    if (!removed) return fail(removed.error());
    if (*removed > 0) {
      auto encoded = encode_content_ops(*ops);
      if (!encoded)
        return fail(AppError::pdf("Codifica contenuto del modulo redatto fallita: " +
                                  encoded.error().message()));
      store_stream_data(copy, std::move(*encoded));
    }
    return {};
  }

  QPDF& pdf_;
  const std::vector<AreaRect>& areas_;
  XObjectRedactionStats& stats_;
  std::map<QPDFObjGen, QPDFObjectHandle> own_;  // original -> the page's copy
  std::set<QPDFObjGen> copies_;
  std::vector<QPDFObjGen> open_;  // forms being walked, from the page down
};

}  // namespace

Result<std::size_t> redact_page_xobjects(QPDF& pdf, QPDFObjectHandle resources,
                                         std::vector<ContentOp>& ops,
                                         const std::vector<AreaRect>& areas,
                                         XObjectRedactionStats* stats) {
  if (areas.empty()) return std::size_t{0};
  XObjectRedactionStats local;
  XObjectRedactionStats& s = stats ? *stats : local;
  return qpdf_call([&]() -> Result<std::size_t> {
    Redactor redactor(pdf, areas, s);
    Scope scope;
    scope.resources = resources;
    collect_xobject_refs(resources, scope.table);
    return redactor.walk(ops, scope, Matrix{1, 0, 0, 1, 0, 0}, 0);
  });
}

}  // namespace quiva
