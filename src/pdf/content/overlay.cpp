#include "pdf/content/overlay.h"

#include <vector>

#include "pdf/content/resources.h"

namespace quiva {

namespace {

// The categories the fragment adds to, given by reference in `resources`, become direct copies
// first, so that merging into them changes this dictionary only.
void inline_fragment_categories(QPDFObjectHandle resources, QPDFObjectHandle fragment) {
  for (const std::string& key : fragment.getKeys()) {
    QPDFObjectHandle value = resources.getKey(key);
    if (value.isIndirect() && value.isDictionary()) resources.replaceKey(key, value.shallowCopy());
  }
}

Result<void> add_resources(QPDF& pdf, QPDFObjectHandle page, QPDFObjectHandle fragment) {
  if (!fragment.isInitialized() || !fragment.isDictionary() || fragment.getKeys().empty())
    return {};
  if (!page.hasKey("/Resources")) {
    auto inherited = materialize_page_resources(page);
    if (!inherited) return fail(inherited.error());
    merge_resource_entries(*inherited, fragment);
    page.replaceKey("/Resources", *inherited);
    return {};
  }
  QPDFObjectHandle resources = page.getKey("/Resources");
  if (resources.isIndirect()) {
    if (!resources.isDictionary()) return {};
    inline_fragment_categories(resources, fragment);
    return merge_resources_by_reference(pdf, resources.getObjGen(), fragment);
  }
  if (resources.isDictionary()) {
    inline_fragment_categories(resources, fragment);
    merge_resource_entries(resources, fragment);
    return {};
  }
  page.replaceKey("/Resources", fragment.shallowCopy());
  return {};
}

}  // namespace

ContentWrap new_content_wrap(QPDF& pdf) {
  return {QPDFObjectHandle::newStream(&pdf, "q\n"), QPDFObjectHandle::newStream(&pdf, "Q\n")};
}

Result<void> add_page_overlay(QPDF& pdf, QPDFObjectHandle page, const PageOverlay& overlay,
                              const ContentWrap* wrap) {
  return qpdf_call([&]() -> Result<void> {
    if (!page.isDictionary()) return {};
    if (auto added = add_resources(pdf, page, overlay.resources); !added) return added;

    std::vector<QPDFObjectHandle> old;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
      old.push_back(contents);
    } else if (contents.isArray()) {
      for (QPDFObjectHandle item : contents.getArrayAsVector())
        if (item.isStream()) old.push_back(item);
    }
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    if (!old.empty()) {
      const ContentWrap own = wrap ? ContentWrap{} : new_content_wrap(pdf);
      const ContentWrap& w = wrap ? *wrap : own;
      list.appendItem(w.save);
      for (QPDFObjectHandle item : old) list.appendItem(item);
      list.appendItem(w.restore);
    }
    list.appendItem(QPDFObjectHandle::newStream(&pdf, overlay.content));
    page.replaceKey("/Contents", list);
    return {};
  });
}

}  // namespace quiva
