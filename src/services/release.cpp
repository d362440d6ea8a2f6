#include "services/release.h"

#include <charconv>

namespace quiva::updates {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (dash != std::string_view::npos) {
    for (auto part : split(pre, '.')) {
      if (!identifier(part) || (is_digits(part) && part.size() > 1 && part.front() == '0'))
        return std::nullopt;
      v.pre_release.emplace_back(part);
    }
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  const auto three = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = three(a.major, b.major)) return c;
  if (int c = three(a.minor, b.minor)) return c;
  if (int c = three(a.patch, b.patch)) return c;
  if (a.pre_release.empty() || b.pre_release.empty())
    return three(a.pre_release.empty() ? 1 : 0, b.pre_release.empty() ? 1 : 0);
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    const bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // No leading zeros, so the longer number is the larger.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers come first
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  return three(a.pre_release.size(), b.pre_release.size());
}

tl::expected<Release, std::string> parse_release(std::string_view body,
                                                 const std::vector<std::string>& platform_keys) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return tl::unexpected<std::string>("the release is not a JSON object");
  Release release;
  const auto version = text_member(json, "version");
  if (!version) return tl::unexpected<std::string>("the release has no version");
  const auto parsed = parse_version(*version);
  if (!parsed) return tl::unexpected<std::string>("the release version is not valid: " + *version);
  release.version = *version;
  release.parsed = *parsed;
  if (const auto* notes = member(json, "notes"); notes != nullptr && !notes->is_null()) {
    if (!notes->is_string()) return tl::unexpected<std::string>("the release notes are not text");
    release.notes = notes->get<std::string>();
  }
  if (const auto* date = member(json, "pub_date"); date != nullptr && !date->is_null()) {
    if (!date->is_string()) return tl::unexpected<std::string>("the release date is not text");
    release.pub_date = date->get<std::string>();
  }
  const nlohmann::json* source = &json;
  if (const auto* platforms = member(json, "platforms")) {
    if (!platforms->is_object())
      return tl::unexpected<std::string>("the release platforms are not an object");
    source = nullptr;
    for (const std::string& key : platform_keys) {
      if (const auto* entry = member(*platforms, key.c_str()); entry && entry->is_object()) {
        source = entry;
        break;
      }
    }
    if (source == nullptr) {
      const std::string wanted = platform_keys.empty() ? std::string() : platform_keys.back();
      return tl::unexpected<std::string>("the release has no download for " + wanted);
    }
  }
  const auto url = text_member(*source, "url");
  const auto signature = text_member(*source, "signature");
  if (!url || url->empty()) return tl::unexpected<std::string>("the release has no download URL");
  if (!signature || signature->empty())
    return tl::unexpected<std::string>("the release has no signature");
  release.url = *url;
  release.signature = *signature;
  release.raw = json;
  return release;
}

}  // namespace quiva::updates
