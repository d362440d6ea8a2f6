// Loading a PDF into QPDF with a repair fallback through PDFium.
#pragma once

#include <memory>
#include <string>

// QPDF's PointerHolder is not used here; this silences its transition warning.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include "core/app_error.h"

namespace quiva {

// Loads `path` (already checked by the caller's path policy) with QPDF. When QPDF refuses it,
// PDFium opens the file and saves a normalised copy into a private temporary file
// ($TMPDIR or /tmp, "quiva_<pid>_<ns>_XXXXXX.pdf", created exclusively with mode 0600), QPDF
// loads that copy instead, and the copy is removed on every path.
//
// A file QPDF accepts is loaded without the PDFium lock and without writing anything. A caller
// that already holds the PDFium lock on this thread may call it (the lock is re-entrant).
//
// Errors are AppError::pdf whose message reads "Caricamento PDF fallito (<QPDF's error>" and
// ends in one of:
//   ") and pdfium bindings unavailable for fallback"
//   "); pdfium fallback also failed: <file or PDFium error>"
//   "); pdfium normalize save failed: <file or PDFium error>"
//   "); even after pdfium normalize: <QPDF's error on the copy>"
// The input file is never changed.
[[nodiscard]] Result<std::shared_ptr<QPDF>> load_pdf_with_repair(const std::string& path);

// Which way a successful load went.
enum class LoadRoute { Direct, Repaired };

// The same, telling through `route` (when not null) how a loaded document was obtained.
[[nodiscard]] Result<std::shared_ptr<QPDF>> load_pdf_with_repair(const std::string& path,
                                                                 LoadRoute* route);

}  // namespace quiva
