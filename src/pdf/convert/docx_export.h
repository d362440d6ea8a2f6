// Conversion to Word (pdf_to_docx) through the converter program pdf2docx-convert, built with
// the application (tools/pdf2docx-convert).
//
// The converter is run as `pdf2docx-convert INPUT OUTPUT` with both paths as the path policy
// returned them, in the output's folder, with standard input from /dev/null and the
// application's environment. Exit status 0 with a new file at the output is success. On any
// other status its standard output, when it parses whole as a JSON object with a string
// "error", is the failure text; otherwise the failure is "Conversione fallita: " followed by its
// standard error (or standard output when standard error is empty).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quiva {

inline constexpr std::string_view kDocxConverterName = "pdf2docx-convert";

// The folders the converter is looked for in, in order: "pdf2docx" in the executable's folder,
// the executable's folder, and the installed helpers' folder "../lib/quiva" beside it (skipped
// when the executable's folder cannot be read); in development builds only, then
// "native/resources/pdf2docx", "resources/pdf2docx" and "../native/resources/pdf2docx" of the
// current folder.
std::vector<std::string> docx_converter_dirs();

// The first regular file named pdf2docx-convert in those folders, or nothing.
std::optional<std::string> locate_docx_converter();

// pdf_to_docx {path, outputPath}. Errors: the path policy's refusal; file_not_found with the
// checked input when it does not exist; AppError::pdf "Convertitore pdf2docx non trovato. ...";
// "Errore avvio convertitore: {}"; the coded "docx_not_created" ("Il file DOCX non è stato
// creato") when the converter succeeded without writing a new output; "Impossibile scrivere il
// file. Chiudi il documento se è aperto in Word e riprova." when its error mentions "Permission
// denied"; its error text; "Conversione fallita: {}". An older file at the output stays as it
// is until the converter replaces it.
[[nodiscard]] Result<void> pdf_to_docx(std::string_view path, std::string_view output_path);

// The same with a given converter program (absolute path), after the checks.
[[nodiscard]] Result<void> run_docx_converter(const std::string& converter, std::string_view path,
                                              std::string_view output_path);

}  // namespace quiva
