#include "system/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/path_policy.h"
#include "core/unicode.h"

namespace quiva {

namespace fs = std::filesystem;

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The extension is the text after the last "."; a name whose only "." is its first character
// (".pdf", ".bashrc") has none.
bool has_pdf_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequals(name.substr(dot + 1), "pdf");
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PdfFileEntry& entry) {
  out = nlohmann::ordered_json::object();
  out["name"] = entry.name;
  out["path"] = entry.path;
  out["is_dir"] = entry.is_dir;
}

[[nodiscard]] Result<std::string> get_home_dir() {
  auto home = home_dir();
  if (!home) return fail(AppError::pdf("Impossibile trovare la home directory"));
  return to_valid_utf8(*home);
}

[[nodiscard]] Result<std::vector<PdfFileEntry>> list_pdf_files(std::string_view dir_path) {
  auto checked = check_read_path(dir_path);
  if (!checked) return fail(checked.error());
  const fs::path dir(*checked);

  std::vector<PdfFileEntry> entries;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return entries;
  fs::directory_iterator it(dir, ec);
  if (ec) return entries;

  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // One status read per entry, following links: a link to a regular file is listed, a
    // folder named x.pdf is not, and an entry whose status cannot be read is skipped.
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    const std::string raw_name = it->path().filename().string();
    if (!has_pdf_extension(raw_name)) continue;
    entries.push_back({to_valid_utf8(raw_name), to_valid_utf8((dir / raw_name).string()), false});
  }

  std::vector<std::pair<std::string, PdfFileEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& entry : entries) keyed.emplace_back(to_lower_full(entry.name), std::move(entry));
  // std::string compares as unsigned bytes, which for UTF-8 is code point order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace quiva
