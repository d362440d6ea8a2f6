// Page resources: merging a fragment of fonts, graphics states and images into a resource
// dictionary, and the one private dictionary that holds everything a page sees through the
// page tree.
#pragma once

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// Merges `source` into `target` (changed in place), one level deep, in the source's order:
// where both hold a direct dictionary under a key, the source's entries are copied into the
// target's (a name already there gets the new value); any other source entry replaces the
// target's under its key. Values are deep copies. No reference is resolved; never fails.
void merge_resource_entries(QPDFObjectHandle target, QPDFObjectHandle source);

// merge_resource_entries into the indirect object `id` when it is a dictionary (anything else
// is left alone). Error: QPDF's message when the object cannot be fetched.
[[nodiscard]] Result<void> merge_resources_by_reference(QPDF& pdf, QPDFObjGen id,
                                                        QPDFObjectHandle source);

// Replaces each entry of `resources` whose value is a reference to a dictionary by a direct
// copy of that dictionary (the categories /Font, /XObject, ... given by reference), so that
// merge_resource_entries can work inside it.
void inline_resource_categories(QPDFObjectHandle resources);

// A new resource dictionary with what `page` can use: the /Resources of the page and of each
// ancestor, the nearer level winning for a name both have. The category dictionaries are copies
// (shared dictionaries stay as they are); the resources inside them stay references. Errors
// (AppError::pdf): "Ciclo nella gerarchia delle pagine PDF", "Risorse della pagina PDF non
// valide" for a /Resources that is neither a dictionary nor a reference to one, QPDF's message
// for a missing node.
[[nodiscard]] Result<QPDFObjectHandle> materialize_page_resources(QPDFObjectHandle page);

}  // namespace quiva
