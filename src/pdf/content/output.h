// Writing an edited document: the whole file through a temporary file in the output's folder,
// renamed over the output only once complete (core/atomic_file.h), so a failure at any step
// leaves the output, and an input rewritten in place, as they were.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// Writes `pdf` whole (not an incremental update) with its streams as they are. The error is
// AppError::pdf whose message is the cause alone (QPDF's message, or the system's text of the
// failed create, write, flush or rename), for the caller's own lead-in.
[[nodiscard]] Result<void> save_document_via_temp_file(const std::string& output, QPDF& pdf);

// Copies `source` byte for byte onto `output`, through a temporary file in the same way.
[[nodiscard]] Result<void> save_via_temp_file(const std::string& output, const std::string& source);

// Compresses every stream of the document that has no /Filter and is not empty with Flate at
// level 9, when the compressed bytes plus 19 are shorter. A stream that cannot be read, or
// does not shrink, stays as it was.
void compress_unfiltered_streams(QPDF& pdf);

// Replaces the data of `stream` by `data` with /Filter and /DecodeParms gone, compressed with
// Flate at level 9 (/Filter /FlateDecode) when the compressed bytes plus 19 are shorter. QPDF
// may throw (the caller's qpdf_call catches it).
void store_stream_data(QPDFObjectHandle stream, std::string data);

}  // namespace quiva
