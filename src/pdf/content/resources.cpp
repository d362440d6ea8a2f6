#include "pdf/content/resources.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quiva {

namespace {

// A deep copy of a direct value; a reference stays the same reference.
QPDFObjectHandle copy_value(QPDFObjectHandle value) {
  return value.isIndirect() ? value : value.shallowCopy();
}

}  // namespace

void merge_resource_entries(QPDFObjectHandle target, QPDFObjectHandle source) {
  if (!target.isDictionary() || !source.isDictionary()) return;
  for (const std::string& key : source.getKeys()) {
    QPDFObjectHandle value = source.getKey(key);
    // getKey follows references; the target's own entry must be a direct dictionary.
    QPDFObjectHandle mine = target.getKey(key);
    if (value.isDictionary() && !value.isIndirect() && mine.isDictionary() && !mine.isIndirect()) {
      for (const std::string& name : value.getKeys())
        mine.replaceKey(name, copy_value(value.getKey(name)));
      continue;
    }
    target.replaceKey(key, copy_value(value));
  }
}

Result<void> merge_resources_by_reference(QPDF& pdf, QPDFObjGen id, QPDFObjectHandle source) {
  return qpdf_call([&]() -> Result<void> {
    QPDFObjectHandle obj = pdf.getObject(id);
    if (obj.isNull()) return fail(AppError::pdf("object " + id.unparse(' ') + " not found"));
    if (obj.isDictionary()) merge_resource_entries(obj, source);
    return {};
  });
}

void inline_resource_categories(QPDFObjectHandle resources) {
  if (!resources.isDictionary()) return;
  for (const std::string& key : resources.getKeys()) {
    QPDFObjectHandle value = resources.getKey(key);
    if (value.isIndirect() && value.isDictionary()) resources.replaceKey(key, value.shallowCopy());
  }
}

Result<QPDFObjectHandle> materialize_page_resources(QPDFObjectHandle page) {
  return qpdf_call([&]() -> Result<QPDFObjectHandle> {
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> chain;
    QPDFObjectHandle node = page;
    while (true) {
      if (node.isIndirect() && !visited.insert(node.getObjGen()).second)
        return fail(AppError::pdf("Ciclo nella gerarchia delle pagine PDF"));
      if (!node.isDictionary())
        return fail(AppError::pdf("page tree object " + node.getObjGen().unparse(' ') +
                                  " is not a dictionary"));
      chain.push_back(node);
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect()) break;
      node = parent;
    }
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!it->hasKey("/Resources")) continue;
      QPDFObjectHandle level = it->getKey("/Resources");
      if (!level.isDictionary()) {
        return fail(AppError::pdf("Risorse della pagina PDF non valide"));
      }
      QPDFObjectHandle copy = level.shallowCopy();
      inline_resource_categories(copy);
      merge_resource_entries(out, copy);
    }
    return out;
  });
}

}  // namespace quiva
