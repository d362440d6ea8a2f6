#include "system/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/path_policy.h"
#include "core/unicode.h"

namespace quiva {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The text between the quotes of `"..."`, with backslash escapes undone; nullopt when the value
// is not one quoted string.
std::optional<std::string> unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else if (c == '"') {
      if (!trim(value.substr(i + 1)).empty()) return std::nullopt;
      return out;
    } else {
      out += c;
    }
  }
  return std::nullopt;  // no closing quote
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string config_home(const std::string& home) {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  if (value != nullptr && value[0] == '/') return value;
  return home + "/.config";
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const UserFolders& folders) {
  out = nlohmann::ordered_json::object();
  out["desktop"] = folders.desktop;
  out["documents"] = folders.documents;
  out["downloads"] = folders.downloads;
}

std::optional<std::string> user_dir_from(std::string_view file_text, std::string_view key,
                                         std::string_view home) {
  std::optional<std::string> found;
  std::istringstream lines{std::string(file_text)};
  for (std::string raw; std::getline(lines, raw);) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    auto value = unquote(trim(line.substr(eq + 1)));
    if (!value) continue;
    constexpr std::string_view kHome = "$HOME";
    if (value->starts_with(kHome) &&
        (value->size() == kHome.size() || (*value)[kHome.size()] == '/')) {
      std::string rest = value->substr(kHome.size());
      while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
      found = std::string(home) + (rest == "/" ? "" : rest);
    } else if (value->starts_with('/')) {
      found = *value;
    }
  }
  return found;
}

Result<UserFolders> get_user_folders() {
  auto home = home_dir();
  if (!home) return fail(AppError::pdf("Impossibile trovare la home directory"));
  const std::string text = read_file(config_home(*home) + "/user-dirs.dirs");
  const auto folder = [&](std::string_view key, std::string_view english) {
    auto value = user_dir_from(text, key, *home);
    return to_valid_utf8(value ? *value : *home + "/" + std::string(english));
  };
  return UserFolders{folder("XDG_DESKTOP_DIR", "Desktop"), folder("XDG_DOCUMENTS_DIR", "Documents"),
                     folder("XDG_DOWNLOAD_DIR", "Downloads")};
}

}  // namespace quiva
