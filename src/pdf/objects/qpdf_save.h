// Whole-file saves of a QPDF document: one writer set-up per kind of save, written through an
// AtomicFile (a temporary file in the output's folder renamed over the target when complete).
#pragma once

#include <functional>
#include <string>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFWriter.hh>

#include "core/app_error.h"

namespace quiva {

// The writer settings of a save.
struct QpdfSaveOptions {
  // Streams are copied as they are: nothing decoded, nothing recompressed. Off: QPDF's
  // defaults (generalised filters decoded, streams compressed with Flate).
  bool keep_streams = true;
  // Object streams kept as the input has them (qpdf_o_preserve); off: QPDF's default.
  bool preserve_object_streams = true;
  // Objects nobody refers to are written too.
  bool preserve_unreferenced = false;
  // More set-up of the writer (encryption), run after the settings above; its error stops the
  // save before anything is written and is returned as it is.
  std::function<Result<void>(QPDFWriter&)> configure;
  // Work on the complete written file before it reaches the target. Set, the writer writes
  // into memory and the target gets the bytes as the hook leaves them; the hook must keep
  // every byte offset valid. Its error stops the save before the target is touched and is
  // returned as it is.
  std::function<Result<void>(std::string& bytes)> rewrite;
};

// The failure of save_qpdf: where it happened and the cause alone, so that each caller puts
// its own lead-in before it.
struct QpdfSaveError {
  enum class Stage {
    Configure,  // options.configure refused; `error` is its AppError
    Write,      // QPDF threw while writing (its message)
    Rewrite,    // options.rewrite refused; `error` is its AppError
    File,       // the temporary file could not be created, written or renamed (system text)
  };
  Stage stage;
  AppError error;
};

// Writes `pdf` to `canonical_output` with the given settings. The target is replaced only by
// a complete file; on failure it is untouched and no temporary file remains.
[[nodiscard]] tl::expected<void, QpdfSaveError> save_qpdf(QPDF& pdf,
                                                          const std::string& canonical_output,
                                                          const QpdfSaveOptions& options = {});

}  // namespace quiva
