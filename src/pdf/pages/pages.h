// Page assembly (extract, merge, reorder, insert a blank page) through the engine, and page
// deletion and rotation through the object library.
//
// Every command checks its input with check_read_path and its output with check_write_path
// first (a refusal is the reply, unchanged) and works on the canonical paths those return. Every
// output is written to a temporary file in the output's folder and renamed into place, so a
// failure never damages an existing output, also when the output is the input itself. The reply
// is the canonical output path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/atomic_file.h"
#include "pdf/engine/engine_error.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva {

// The engine steps that page assembly and splitting share. Call them under one PdfiumGuard.
// Errors are AppError::pdf carrying the engine's failure text, led by what failed: why the
// engine refused a source (pdfium_load_error_text), "Cannot copy the pages: Unknown error" and
// "Cannot save the document: Unknown error" for a refused copy or save, "Invalid page index
// {i} (document has {n} pages)" for an index the source lacks, or "Cannot write {output}: " and
// the system's text for an output file that cannot be created or written.
namespace assembly {

enum class SaveAs { NewDocument, LoadedDocument };

// Loads a file through a reader over the open file, without a password.
[[nodiscard]] Result<DocumentPtr> open_source(const PdfiumApi& api, const std::string& path);
// FPDF_CreateNewDocument.
[[nodiscard]] Result<DocumentPtr> new_document(const PdfiumApi& api);
// Copies the source pages at `indexes`, in order, to the end of `dest` in one import. An index
// the source does not have refuses the copy. One import copies what the pages share (fonts,
// images, a page listed twice) once; separate imports copy it each time.
[[nodiscard]] Result<void> append_pages(const PdfiumApi& api, const DocumentPtr& dest,
                                        const DocumentPtr& src,
                                        const std::vector<std::uint32_t>& indexes);
// Writes the whole document (flags 0; a new document as version 17) into an open output file,
// without committing it. `output_name` names the file in a failure's text.
[[nodiscard]] Result<void> write_document(const PdfiumApi& api, const DocumentPtr& doc,
                                          const std::string& output_name, AtomicFile& file,
                                          SaveAs how);
// Saves the whole document (flags 0; a new document as version 17) to a temporary file in the
// output's folder and renames it over the output. With `encryption_of` (the canonical path of
// an input), a new document gets that input's encryption and permissions when it has any, as
// the object library's writers keep them: the engine would drop them. An input the object
// library cannot read leaves the output as the engine writes it.
[[nodiscard]] Result<void> save_document(const PdfiumApi& api, const DocumentPtr& doc,
                                         const std::string& canonical_output, SaveAs how,
                                         const std::string& encryption_of = {});

}  // namespace assembly

// The size of an inserted blank page: A4 portrait in points, mm / 10 / 2.54 * 72 computed in
// 32-bit floats (595.2755737304688 x 841.8898315429688).
double blank_page_width_points();
double blank_page_height_points();

// A new PDF holding the pages of `path` at the indexes `pages`, in list order (repeats copy the
// page again; an empty list gives a document without pages). PDFium unavailable: code
// pdfium_unavailable; an index the document does not have, or any engine failure: kind "pdf"
// with the engine's failure text, and no output is written.
[[nodiscard]] Result<std::string> extract_pages(const std::string& path,
                                                const std::vector<std::uint32_t>& pages,
                                                const std::string& output_path);

// All pages of every input, in order, into one new PDF. Each input passes the read check (the
// first refusal is the reply) and is opened by its canonical path. An empty list writes nothing
// and replies with the checked output path. Engine failures are PdfEngineError texts: "PDF load
// error: ..." for an input (or PDFium unavailable), "PDF write error: ..." for the output.
[[nodiscard]] Result<std::string> merge_pdfs(const std::vector<std::string>& paths,
                                             const std::string& output_path);

// The work of merge_pdfs after its path checks, on canonical paths.
[[nodiscard]] EngineResult<void> merge_documents(const std::vector<std::string>& canonical_paths,
                                                 const std::string& canonical_output);

// The pages of `path` in the order of `new_order` (0-based; entries may repeat or be left out).
// An empty order is refused with "Nessuna pagina indicata" (kind "pdf"); an entry not below the
// page count gives "Invalid page index {entry} (document has {count} pages)" and writes nothing.
[[nodiscard]] Result<std::string> reorder_pages(const std::string& path,
                                                const std::vector<std::uint32_t>& new_order,
                                                const std::string& output_path);

// The work of reorder_pages after its path checks, on canonical paths.
[[nodiscard]] EngineResult<void> reorder_document_pages(const std::string& canonical_path,
                                                        const std::vector<std::uint32_t>& new_order,
                                                        const std::string& canonical_output);

// The document with an empty A4 page inserted after page `after_index` (0-based); an index at or
// past the last page appends it. PDFium unavailable: code pdfium_unavailable; engine failures:
// kind "pdf" with the failure text.
[[nodiscard]] Result<std::string> insert_blank_page(const std::string& path,
                                                    std::uint32_t after_index,
                                                    const std::string& output_path);

// The document without page `page_index` (0-based): the page leaves its parent's /Kids, /Count
// drops by one up to the root, and every other reference to it becomes null. Errors (kind
// "pdf"): "Caricamento fallito: ..." when the input cannot be loaded, "Pagina {n} non valida
// (totale: {count})" with the 1-based n, code last_page "Impossibile eliminare l'unica pagina"
// for a one-page document, "Salvataggio fallito: ..." when the output cannot be written.
[[nodiscard]] Result<std::string> delete_page(const std::string& path, std::uint32_t page_index,
                                              const std::string& output_path);

// The document with page `page_index` turned by `degrees` clockwise: /Rotate becomes (current +
// degrees) mod 360 in 0..359, written as an integer on the page itself, where current is the
// page's effective rotation (its own integer or integral real /Rotate, else the one it inherits
// from its Pages ancestors, else 0). Errors: the object library's text when the input cannot be
// loaded, "Pagina {n} non valida (totale: {count})", "Salvataggio fallito: ..." on save.
[[nodiscard]] Result<std::string> rotate_page(const std::string& path, std::uint32_t page_index,
                                              std::uint16_t degrees,
                                              const std::string& output_path);

// Every page turned by `degrees` as rotate_page does; a document without pages is saved
// unchanged. Makes its own path checks, so it can run on its own (batch processing). Errors:
// the object library's text on load, the system's text alone when the output cannot be written.
[[nodiscard]] Result<std::string> rotate_document_pages(const std::string& path,
                                                        std::uint16_t degrees,
                                                        const std::string& output_path);

// The rotate_all_pages command: rotate_document_pages.
[[nodiscard]] Result<std::string> rotate_all_pages(const std::string& path, std::uint16_t degrees,
                                                   const std::string& output_path);

// The new /Rotate value: (current + degrees) mod 360, made non-negative.
std::int64_t rotated_value(std::int64_t current, std::uint16_t degrees);

}  // namespace quiva
