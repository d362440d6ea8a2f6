#include "services/callback.h"

#include <cctype>
#include <utility>

namespace quiva::auth {

namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

tl::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  const auto refuse = [](const char* why) { return tl::unexpected<std::string>(why); };
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return refuse("control character or space in the URL");
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return refuse("relative URL without a base");
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return refuse("invalid scheme");
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i])) return refuse("invalid scheme");
  }
  ParsedUrl url;
  for (std::size_t i = 0; i < colon; ++i) {
    url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return refuse("URL without an authority");
  rest.remove_prefix(2);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const std::size_t slash = rest.find('/');
  url.host = std::string(rest.substr(0, slash));
  url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  return url;
}

bool is_auth_callback_url(const ParsedUrl& url) {
  return url.scheme == "quiva" && url.host == "auth" && url.path == "/callback";
}

std::map<std::string, std::string> decode_form_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    std::string name = form_decode(pair.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    out[std::move(name)] = std::move(value);
  }
  return out;
}

Result<CallbackParams> read_callback_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return fail(AppError::auth("Invalid callback URL: " + url.error()));
  if (!is_auth_callback_url(*url)) return fail(AppError::auth("Unexpected callback URL"));
  const auto pairs = decode_form_query(url->query.value_or(""));
  const auto code = pairs.find("code");
  if (code == pairs.end()) {
    return fail(auth_error("auth_missing_code", "Codice di autorizzazione mancante"));
  }
  const auto state = pairs.find("state");
  if (state == pairs.end()) {
    return fail(auth_error("auth_missing_state", "State mancante nella callback"));
  }
  return CallbackParams{code->second, state->second};
}

void PendingLogin::replace(std::string verifier, std::string state) {
  {
    std::lock_guard lock(verifier_lock_);
    verifier_ = std::move(verifier);
  }
  std::lock_guard lock(state_lock_);
  state_ = std::move(state);
}

std::optional<std::string> PendingLogin::take_state() {
  std::lock_guard lock(state_lock_);
  return std::exchange(state_, std::nullopt);
}

std::optional<std::string> PendingLogin::take_verifier() {
  std::lock_guard lock(verifier_lock_);
  return std::exchange(verifier_, std::nullopt);
}

Result<std::string> match_pending_login(PendingLogin& pending, const CallbackParams& params) {
  auto state = pending.take_state();
  if (!state) return fail(auth_error("auth_no_login", "Nessun login in corso"));
  if (*state != params.state) {
    return fail(
        auth_error("auth_state_mismatch", "State non corrisponde — possibile attacco CSRF"));
  }
  auto verifier = pending.take_verifier();
  if (!verifier) return fail(auth_error("auth_missing_verifier", "PKCE verifier mancante"));
  return std::move(*verifier);
}

}  // namespace quiva::auth
