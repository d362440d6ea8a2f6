// A command's hold on one document through the engine: the read check of its path, the engine
// lock and the document opened under it (closed before the lock is let go).
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva {

struct EngineSession {
  PdfiumGuard guard;  // declared first: released last
  std::string path;   // the canonical path
  DocumentPtr doc;

  const PdfiumApi& api() const { return guard.api(); }
};

// check_read_path(path) (its refusal as it is), lock_pdfium() (pdfium_unavailable() without
// the engine), then open_document without a password (its error as it is).
[[nodiscard]] Result<EngineSession> open_engine_session(std::string_view path);

}  // namespace quiva
