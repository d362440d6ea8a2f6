#include "shell/file_drop.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace quiva::shell {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The decoded path, or nothing for a malformed escape or a NUL.
std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int high = hex_value(s[i + 1]);
    const int low = hex_value(s[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    out += byte;
    i += 2;
  }
  return out;
}

bool is_local_host(std::string_view host, std::string_view host_name) {
  return host.empty() || equal_ignoring_case(host, "localhost") ||
         (!host_name.empty() && equal_ignoring_case(host, host_name));
}

std::optional<std::string> local_path_of(std::string_view uri, std::string_view host_name) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equal_ignoring_case(uri.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;  // a host and no path
    if (!is_local_host(rest.substr(0, slash), host_name)) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;  // relative: no local meaning
  auto path = percent_decoded(rest);
  if (!path || !valid_utf8(*path)) return std::nullopt;
  return path;
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list,
                                                   std::string_view host_name) {
  if (const auto nul = uri_list.find('\0'); nul != std::string_view::npos)
    uri_list = uri_list.substr(0, nul);
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const auto end = uri_list.find('\n');
    const std::string_view line = trimmed(uri_list.substr(0, end));
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path_of(line, host_name)) paths.push_back(std::move(*path));
  }
  return paths;
}

void FileDropTracker::motion(std::uintptr_t drag) {
  if (current_ == drag) return;
  current_ = drag;
  paths_.clear();
}

void FileDropTracker::uri_list_received(std::uintptr_t drag, std::string_view uri_list) {
  if (current_ != drag) return;
  paths_ = local_paths_from_uri_list(uri_list, host_name_);
}

std::optional<std::vector<std::string>> FileDropTracker::drop(std::uintptr_t drag) {
  if (current_ != drag) return std::nullopt;
  current_.reset();
  std::vector<std::string> paths = std::move(paths_);
  paths_.clear();
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace quiva::shell
