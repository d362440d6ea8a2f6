// Text recognition of a document through the helper program ocr-process, and the check that
// the Tesseract engine can be found.
//
// The helper is looked up beside the application's executable only: "ocr/ocr-process" in its
// folder, then "ocr-process" in its folder. It gets the checked input and output paths,
// "--lang", the language and "--dpi", "150", writes one JSON object per line on its standard
// output ({"progress": {...}}, {"error": "..."}, {"success": true, "pages_processed": n,
// "output_path": "..."}), and each progress line becomes an "ocr-progress" event as it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "core/progress.h"

namespace quiva {

// The reply of ocr_pdf: {"pages_processed", "output_path"}.
struct OcrResult {
  std::uint64_t pages_processed = 0;
  std::string output_path;
};

void to_json(nlohmann::ordered_json& out, const OcrResult& result);

// The Tesseract program: "tesseract/tesseract" or "tesseract" in the executable's folder, else
// the first "tesseract" of PATH (searched here, without a shell). nullopt when none exists.
std::optional<std::string> locate_tesseract();

// ocr_check_tesseract: the first line of what `tesseract --version` prints on its standard
// output (its standard error when the output is blank, "Tesseract installato" when both are
// empty). The run sees TESSDATA_PREFIX set to the program's folder when that folder holds
// "tessdata". Errors (AppError::pdf): the not-found advice naming the tesseract-ocr package,
// "Errore esecuzione Tesseract: " and the system's text when it cannot be started.
[[nodiscard]] Result<std::string> ocr_check_tesseract();

// The language with the white space around it removed: 1 to 64 bytes, parts joined by "+",
// each 3 to 8 of a-z and "_". Else AppError::pdf("Lingua OCR non valida: " + the argument as
// received).
[[nodiscard]] Result<std::string> validate_ocr_language(std::string_view language);

// The helper program (see above), or nullopt.
std::optional<std::string> locate_ocr_helper();

// ocr_pdf: read check of `path`, write check of `output_path`, the language, the helper; an
// old file at the output (not the input itself) is removed; the helper runs and its lines are
// read as they come. Progress lines go to `progress`; an error line terminates the helper and
// is the reply; a success line is the reply once the helper has ended (with a last event of
// the page count twice and "OCR completato!"). Without one: pdf_error "ocr_failed" ("OCR
// fallito con errore sconosciuto") for a helper that failed, "ocr_no_result" ("OCR non ha
// prodotto risultati") for one that exited 0.
[[nodiscard]] Result<OcrResult> ocr_pdf(const ProgressSink& progress, std::string_view path,
                                        std::string_view output_path, std::string_view language);

// The reading of one helper line (exposed for tests): emits its progress, and answers an
// error text, a success, or nothing. `checked_output` stands for a success line's missing
// "output_path".
struct OcrLine {
  std::optional<std::string> error;
  std::optional<OcrResult> success;
};
OcrLine read_ocr_line(std::string_view line, const std::string& checked_output,
                      const ProgressSink& progress);

}  // namespace quiva
