#include "pdf/engine/session.h"

#include "core/path_policy.h"
#include "pdf/engine/pdfium_util.h"

namespace quiva {

[[nodiscard]] Result<void> EngineSession::open(const char* password) {
  auto opened = open_document(api(), path, password);
  if (!opened) return fail(opened.error());
  doc = std::move(*opened);
  return {};
}

[[nodiscard]] Result<PagePtr> EngineSession::page(std::uint32_t index) const {
  const PdfiumApi& engine = api();
  const auto signed_index = static_cast<std::int32_t>(index);
  const int count = engine.FPDF_GetPageCount(doc.get());
  if (signed_index >= count) return fail(AppError::pdf("PageIndexOutOfBounds"));
  PagePtr loaded = load_page(engine, doc, signed_index);
  if (!loaded) return fail(AppError::pdf(pdfium_page_error_text(engine, index, count)));
  return loaded;
}

[[nodiscard]] std::optional<EngineSession> lock_engine_session(std::string canonical_path) {
  auto guard = lock_pdfium();
  if (!guard) return std::nullopt;
  return EngineSession{std::move(*guard), std::move(canonical_path), DocumentPtr()};
}

[[nodiscard]] Result<EngineSession> open_engine_session_at(std::string canonical_path) {
  auto session = lock_engine_session(std::move(canonical_path));
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  return std::move(*session);
}

[[nodiscard]] Result<EngineSession> open_engine_session(std::string_view path) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  return open_engine_session_at(std::move(*canonical));
}

}  // namespace quiva
