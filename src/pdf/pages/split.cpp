#include "pdf/pages/split.h"

#include <filesystem>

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

[[nodiscard]] Result<std::vector<std::string>> split_pdf(const std::string& path,
                                                         const std::string& output_dir,
                                                         const std::optional<std::string>& mode,
                                                         std::optional<std::uint32_t> every_n,
                                                         const std::optional<std::string>& ranges) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto folder = check_write_path(output_dir);
  if (!folder) return fail(folder.error());

  auto session = open_engine_session_at(std::move(*input));
  if (!session) return fail(session.error());
  const PdfiumApi& api = session->api();
  const DocumentPtr& source = session->doc;
  const int signed_count = api.FPDF_GetPageCount(source.get());
  const std::uint32_t count = signed_count < 0 ? 0 : static_cast<std::uint32_t>(signed_count);

  const std::string stem = split_stem(session->path);
  const std::vector<PageGroup> groups = split_groups(mode, every_n, ranges, count);
  std::vector<std::string> parts;
  parts.reserve(groups.size());
  std::uint64_t number = 0;
  for (const PageGroup& group : groups) {
    ++number;
    // The part path is checked like any output: a link planted under the part's name is
    // refused, and the save replaces the file by rename rather than writing through it.
    auto part =
        check_write_path((std::filesystem::path(*folder) / part_file_name(stem, number)).string());
    if (!part) return fail(part.error());
    auto target = assembly::new_document(api);
    if (!target) return fail(target.error());
    PageGroup present;
    present.reserve(group.size());
    for (std::uint32_t index : group)
      if (index < count) present.push_back(index);
    if (auto copied = assembly::append_pages(api, *target, source, present); !copied)
      return fail(copied.error());
    if (auto saved = assembly::save_document(api, *target, *part, assembly::SaveAs::NewDocument);
        !saved)
      return fail(saved.error());
    parts.push_back(std::move(*part));
  }
  return parts;
}

}  // namespace quiva
