#include "services/claims.h"

#include <array>
#include <set>

namespace quiva::auth {

namespace {

constexpr const char* kFields[] = {"id", "email", "first_name", "last_name", "tenant"};

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// The member as text when it is a JSON string.
std::optional<std::string> text_of(const nlohmann::json& claims, const char* key) {
  if (!claims.is_object()) return std::nullopt;
  const auto it = claims.find(key);
  if (it == claims.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Whether a JSON object text names a member twice at its top level.
bool has_duplicate_member(std::string_view text) {
  bool duplicate = false;
  int depth = 0;
  std::set<std::string> seen;
  nlohmann::json::parser_callback_t watch = [&](int d, nlohmann::json::parse_event_t event,
                                                nlohmann::json& parsed) {
    depth = d;
    if (event == nlohmann::json::parse_event_t::key && d == 1) {
      if (!seen.insert(parsed.get<std::string>()).second) duplicate = true;
    }
    return true;
  };
  (void)nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  (void)depth;
  return duplicate;
}

}  // namespace

nlohmann::ordered_json user_json(const UserInfo& u) {
  return nlohmann::ordered_json{{"id", u.id},
                                {"email", u.email},
                                {"first_name", u.first_name},
                                {"last_name", u.last_name},
                                {"tenant", u.tenant}};
}

std::optional<UserInfo> read_user(const nlohmann::json& value) {
  std::array<std::string, 5> parts;
  if (value.is_array()) {
    if (value.size() != 5) return std::nullopt;
    for (std::size_t i = 0; i < 5; ++i) {
      if (!value[i].is_string()) return std::nullopt;
      parts[i] = value[i].get<std::string>();
    }
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < 5; ++i) {
      const auto it = value.find(kFields[i]);
      if (it == value.end() || !it->is_string()) return std::nullopt;
      parts[i] = it->get<std::string>();
    }
  } else {
    return std::nullopt;
  }
  return UserInfo{parts[0], parts[1], parts[2], parts[3], parts[4]};
}

std::optional<UserInfo> read_user_text(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || has_duplicate_member(text)) return std::nullopt;
  return read_user(value);
}

std::optional<std::string> base64url_decode(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  if (count > 0 && (bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<nlohmann::json> decode_jwt_claims(std::string_view token) {
  const std::size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(dot + 1);
  payload = payload.substr(0, payload.find('.'));
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  auto bytes = base64url_decode(payload);
  if (!bytes) return std::nullopt;
  auto claims = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (claims.is_discarded()) return std::nullopt;
  return claims;
}

UserInfo user_from_claims(const nlohmann::json& claims) {
  UserInfo u;
  u.id = text_of(claims, "sub").value_or("");
  u.email = text_of(claims, "email").value_or("");
  u.first_name = text_of(claims, "given_name").value_or("");
  u.last_name = text_of(claims, "family_name").value_or("");
  if (u.first_name.empty() && u.last_name.empty()) {
    const std::string name = text_of(claims, "name").value_or("");
    if (!name.empty()) {
      const std::size_t space = name.find(' ');
      u.first_name = name.substr(0, space);
      u.last_name = space == std::string::npos ? std::string() : name.substr(space + 1);
    }
  }
  if (auto t = text_of(claims, "tenant"); t && !t->empty()) {
    u.tenant = *t;
  } else if (auto tid = text_of(claims, "tenant_id"); tid && !tid->empty()) {
    u.tenant = *tid;
  } else {
    u.tenant = text_of(claims, "tid").value_or("");
  }
  return u;
}

std::optional<UserInfo> resolve_session_user(const std::optional<std::string>& token,
                                             const std::optional<UserInfo>& stored) {
  if (!token || is_blank(*token)) return std::nullopt;
  if (stored) return stored;
  auto claims = decode_jwt_claims(*token);
  if (!claims) return std::nullopt;
  return user_from_claims(*claims);
}

}  // namespace quiva::auth

namespace quiva::auth {
void to_json(nlohmann::ordered_json& j, const UserInfo& user) { j = user_json(user); }
}  // namespace quiva::auth
