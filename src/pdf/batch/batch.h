// batch_process: one operation (compress, rotate, password, watermark, page images) over a list
// of files, one output per file in one folder, through the bodies of the single-file commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "core/progress.h"

namespace quiva {

// The stem of an input path: its file name without the last extension; "document" when the path
// has no file name or the name is not valid UTF-8.
std::string batch_stem(std::string_view path);

// batch_process {files, operation, outputDir, params}: the written paths (for "export_images"
// the folders of the page images), in input order. `params` may be null; a missing or
// ill-typed setting takes its default. Errors, in this order: pdf_error("no_file_selected",
// "Nessun file selezionato"); the read check of each file and the write check of the folder;
// pdf_error("batch_output_conflict", ...) when two outputs, or an output and an input, would be
// the same file, before anything is written; AppError::io("Creazione cartella output fallita:
// ...") ; then per file, after its progress event, pdf_error("password_required", "Password
// utente richiesta"), AppError::pdf("Operazione non supportata: " + operation) or the body's
// own error. Files run side by side, as many as the engine pool has instances; each file is
// reported to `progress` ("batch-progress") once those before it are done, and the end after
// the last. The first failure in input order is the reply: no further file starts, the ones
// running finish, and outputs already written stay.
[[nodiscard]] Result<std::vector<std::string>> batch_process(const std::vector<std::string>& files,
                                                             std::string_view operation,
                                                             std::string_view output_dir,
                                                             const nlohmann::json* params,
                                                             const ProgressSink& progress);

}  // namespace quiva
