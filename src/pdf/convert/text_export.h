// Exports of a document's text layer: plain text (pdf_to_txt) and CSV rows guessed from the
// lines of each page (pdf_to_csv).
//
// Both check the input with check_read_path and the output with check_write_path first (a
// refusal is the reply, unchanged), read every page's text through the engine, build the whole
// output in memory (UTF-8 with a byte-order mark) and write it through a temporary file in the
// output's folder that replaces the output only once complete, so a failed write leaves an old
// file as it was. A page the engine cannot load is skipped without a word. A long document is
// read by up to four engine instances of the pool side by side (as many as it may hold), the
// output still in page order. Errors: the read or
// write policy's refusal, pdfium_unavailable(), the engine's text when the document cannot be
// opened, "Errore scrittura TXT: {}" / "Errore scrittura CSV: {}" (AppError::pdf) with the
// system's text when the output cannot be written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quiva {

// pdf_to_txt {path, outputPath}: every readable page's text as the engine gives it (lines
// separated by "\r\n"), each page after the first led by "\n\n--- Pagina {n} ---\n\n" with its
// own 1-based number.
[[nodiscard]] Result<void> pdf_to_txt(std::string_view path, std::string_view output_path);

// pdf_to_csv {path, outputPath}: one row per non-blank line (cells from split_tab_cells,
// escaped by escape_csv_cell, joined with ",", ended by "\n"), and one more "\n" after each
// readable page.
[[nodiscard]] Result<void> pdf_to_csv(std::string_view path, std::string_view output_path);

namespace csv {

// The cells of one trimmed line: split at tabs (consecutive tabs give empty cells); a part that
// holds two or more pieces between runs of two spaces (at most 10 pieces, the tenth keeps the
// rest) gives those pieces trimmed, otherwise the trimmed part is one cell.
std::vector<std::string> split_tab_cells(std::string_view line);

// One cell as written: a cell that a spreadsheet would read as a formula (first character "=",
// "@", tab or carriage return, or "+" / "-" not followed by digits, "," and "." only) gets a
// leading apostrophe; a cell holding a comma, double quote, line feed or carriage return is
// wrapped in double quotes with inner double quotes doubled.
std::string escape_csv_cell(std::string_view cell);

// The CSV lines of one page's text, with the page's closing empty line.
void append_page_rows(std::string& out, std::string_view page_text);

}  // namespace csv

}  // namespace quiva
