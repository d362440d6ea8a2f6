#include "pdf/pages/split.h"

#include <filesystem>
#include <memory>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/engine/session.h"
#include "pdf/pages/pages.h"

namespace quiva {

namespace {

// An optional "+" and one or more ASCII digits, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// A 1-based number as a 0-based index; both 0 and 1 mean the first page.
std::uint32_t to_index(std::uint32_t number) { return number == 0 ? 0 : number - 1; }

}  // namespace

std::vector<PageGroup> single_page_groups(std::uint32_t a, std::uint32_t b) {
  std::vector<PageGroup> groups;
  if (a < b) groups.reserve(b - a);
  for (std::uint32_t i = a; i < b; ++i) groups.push_back({i});
  return groups;
}

PageGroup collect_page_range(std::uint32_t start, std::uint32_t end) {
  PageGroup group;
  if (start > end) return group;
  group.reserve(static_cast<std::size_t>(end - start) + 1);
  for (std::uint64_t i = start; i <= end; ++i) group.push_back(static_cast<std::uint32_t>(i));
  return group;
}

std::vector<PageGroup> parse_page_ranges(std::string_view text, std::uint32_t page_count) {
  std::vector<PageGroup> groups;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trim_white_space(text.substr(begin, comma - begin));
    begin = comma + 1;
    if (piece.empty()) continue;

    const std::size_t hyphen = piece.find('-');
    if (hyphen != std::string_view::npos) {
      const std::uint32_t s =
          to_index(parse_u32(trim_white_space(piece.substr(0, hyphen))).value_or(0));
      std::uint32_t e = to_index(parse_u32(trim_white_space(piece.substr(hyphen + 1))).value_or(0));
      if (s >= page_count || s > e) continue;
      if (e > page_count - 1) e = page_count - 1;
      groups.push_back(collect_page_range(s, e));
    } else {
      const std::optional<std::uint32_t> number = parse_u32(piece);
      if (!number) continue;
      const std::uint32_t i = to_index(*number);
      if (i < page_count) groups.push_back({i});
    }
  }
  if (page_count > 0 && groups.empty()) return single_page_groups(0, page_count);
  return groups;
}

std::vector<PageGroup> split_groups(const std::optional<std::string>& mode,
                                    std::optional<std::uint32_t> every_n,
                                    const std::optional<std::string>& ranges,
                                    std::uint32_t page_count) {
  if (mode == "every-n") {
    const std::uint64_t n = every_n.value_or(0) == 0 ? 1 : *every_n;
    std::vector<PageGroup> groups;
    for (std::uint64_t start = 0; start < page_count; start += n) {
      const std::uint64_t end = std::min<std::uint64_t>(start + n, page_count) - 1;
      groups.push_back(
          collect_page_range(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)));
    }
    return groups;
  }
  if (mode == "ranges") return parse_page_ranges(ranges.value_or(std::string()), page_count);
  return single_page_groups(0, page_count);
}

std::string part_file_name(std::string_view stem, std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string name(stem);
  name += "_parte";
  name += digits;
  name += ".pdf";
  return name;
}

std::string split_stem(const std::string& canonical_path) {
  const std::filesystem::path p(canonical_path);
  if (!p.has_filename()) return "document";
  const std::string name = p.filename().string();
  if (name == "." || name == "..") return "document";
  std::string stem = name;
  // The last dot starts the extension, unless it is the first character of the name.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) stem = name.substr(0, dot);
  if (stem.empty() || !is_valid_utf8(stem)) return "document";
  return stem;
}

namespace {

// A part's failure, named: "Parte 3 (report_parte003.pdf): " and the cause.
AppError part_error(std::size_t index, const std::string& name, const AppError& cause) {
  return AppError::pdf("Parte " + std::to_string(index + 1) + " (" + name +
                       "): " + cause.message());
}

}  // namespace

[[nodiscard]] Result<std::vector<std::string>> split_pdf(const std::string& path,
                                                         const std::string& output_dir,
                                                         const std::optional<std::string>& mode,
                                                         std::optional<std::uint32_t> every_n,
                                                         const std::optional<std::string>& ranges) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto folder_path = check_write_path(output_dir);
  if (!folder_path) return fail(folder_path.error());

  auto session = open_engine_session_at(std::move(*input));
  if (!session) return fail(session.error());
  const PdfiumApi& api = session->api();
  const DocumentPtr& source = session->doc;
  const int signed_count = api.FPDF_GetPageCount(source.get());
  const std::uint32_t count = signed_count < 0 ? 0 : static_cast<std::uint32_t>(signed_count);

  const std::string stem = split_stem(session->path);
  const std::vector<PageGroup> groups = split_groups(mode, every_n, ranges, count);
  if (groups.empty()) return std::vector<std::string>();

  // The folder is opened once: every part is created, renamed and removed in the folder that was
  // checked, even if its path is swapped for a link while the split runs.
  auto opened = OutputFolder::open(*folder_path);
  if (!opened) return fail(AppError::pdf(opened.error().message()));
  const auto folder = std::make_shared<const OutputFolder>(std::move(*opened));

  std::vector<std::string> names;
  names.reserve(groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) names.push_back(part_file_name(stem, k + 1));
  // Every part that would be replaced is checked before the first one is made: a part that is a
  // link, a folder or a file the user may not write stops the split before it writes anything.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (auto target = folder->check_target(names[k]); !target)
      return fail(part_error(k, names[k], target.error()));
  }
  folder->remove_stale_temporaries(names);

  // Each part is written and synced to a temporary file of its own; none replaces a file of the
  // folder until all are complete, so that a failure half-way (a full disk) leaves the parts of
  // an earlier split whole instead of mixing old and new parts. The temporaries are removed on
  // every failure (by the AtomicFile destructors).
  std::vector<AtomicFile> written;
  written.reserve(groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) {
    auto target = assembly::new_document(api);
    if (!target) return fail(part_error(k, names[k], target.error()));
    PageGroup present;
    present.reserve(groups[k].size());
    for (std::uint32_t index : groups[k])
      if (index < count) present.push_back(index);
    if (auto copied = assembly::append_pages(api, *target, source, present); !copied)
      return fail(part_error(k, names[k], copied.error()));
    auto file = AtomicFile::create_in(folder, names[k]);
    if (!file) return fail(part_error(k, names[k], file.error()));
    if (auto saved =
            assembly::write_document(api, *target, names[k], *file, assembly::SaveAs::NewDocument);
        !saved)
      return fail(part_error(k, names[k], saved.error()));
    // One fsync per part here; the folder is synced once after the last rename.
    if (auto finished = file->finish(); !finished)
      return fail(part_error(k, names[k], finished.error()));
    written.push_back(std::move(*file));
  }

  // The renames cannot run out of space. Should one still fail (the part's name taken meanwhile
  // by a folder or a link), the parts renamed before it stay and the rest are removed.
  std::vector<std::string> parts;
  parts.reserve(written.size());
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (auto published = written[k].publish(); !published) {
      (void)folder->sync();
      return fail(part_error(k, names[k], published.error()));
    }
    parts.push_back(folder->path_of(names[k]));
  }
  (void)folder->sync();  // best effort, as for a single file: the renames have succeeded
  return parts;
}

}  // namespace quiva
