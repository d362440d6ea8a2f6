#include "pdf/engine/session.h"

#include "core/path_policy.h"

namespace quiva {

Result<EngineSession> open_engine_session(std::string_view path) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  auto guard = lock_pdfium();
  if (!guard) return fail(pdfium_unavailable());
  auto doc = open_document(guard->api(), *canonical);
  if (!doc) return fail(doc.error());
  return EngineSession{std::move(*guard), std::move(*canonical), std::move(*doc)};
}

}  // namespace quiva
