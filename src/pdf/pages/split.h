// Splitting one PDF into several part files through the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quiva {

// The 0-based page indexes of one part file, in order.
using PageGroup = std::vector<std::uint32_t>;

// The groups of a 1-based range text such as "1-3, 5" on a document of `page_count` pages.
// Pieces are separated by ","; "a-b" is a range (bounds that cannot be read count as page 1, the
// end is clamped to the last page, a reversed range or a start past the end is ignored); any
// other piece is one page number (ignored when unreadable or past the end). Pieces keep their
// order and may repeat or overlap. When nothing was read and the document has pages, the result
// is one group per page. Never fails.
std::vector<PageGroup> parse_page_ranges(std::string_view text, std::uint32_t page_count);

// The groups [a], [a + 1], ..., [b - 1] (none when a >= b).
std::vector<PageGroup> single_page_groups(std::uint32_t a, std::uint32_t b);

// The indexes start, start + 1, ..., end (empty when start > end).
PageGroup collect_page_range(std::uint32_t start, std::uint32_t end);

// The groups of a split mode: "every-n" (runs of `every_n` pages, 0 or none meaning 1),
// "ranges" (parse_page_ranges of `ranges`, none meaning ""), anything else one group per page.
std::vector<PageGroup> split_groups(const std::optional<std::string>& mode,
                                    std::optional<std::uint32_t> every_n,
                                    const std::optional<std::string>& ranges,
                                    std::uint32_t page_count);

// The name of part `number` (1-based): stem + "_parte" + the number with at least three digits +
// ".pdf".
std::string part_file_name(std::string_view stem, std::uint64_t number);

// The stem of the input's file name (without its last extension; a leading dot alone is part of
// the name), or "document" when there is none or it is not valid UTF-8.
std::string split_stem(const std::string& canonical_path);

// split_pdf: writes one new PDF per group into `output_dir` (which must exist; it is never
// created) and returns the part paths in order. `path` passes the read check, `output_dir` the
// write check, and each part's path the write check on the folder as opened. Every part that
// would be replaced is checked first (a link, a folder or a file the user may not write refuses
// the split before anything is written). Each part is written and synced to a temporary file in
// the folder; only when all are complete are they renamed into place, replacing existing files of
// those names, and the folder is synced once. A failure before that leaves the folder as it was
// (no part replaced, no temporary file left). Errors of a part name it: "Parte 3
// (report_parte003.pdf): " and the cause. PDFium unavailable: code pdfium_unavailable; an engine
// failure: kind "pdf" with the engine's failure text.
[[nodiscard]] Result<std::vector<std::string>> split_pdf(const std::string& path,
                                                         const std::string& output_dir,
                                                         const std::optional<std::string>& mode,
                                                         std::optional<std::uint32_t> every_n,
                                                         const std::optional<std::string>& ranges);

}  // namespace quiva
