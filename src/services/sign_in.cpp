#include "services/sign_in.h"

#include <mutex>
#include <set>

#include "services/pkce.h"
#include "services/token_store.h"

#ifndef QUIVA_AUTH_ORIGIN
#define QUIVA_AUTH_ORIGIN "https://account.quiva.app"
#endif

namespace quiva::auth {

namespace {

bool has_duplicate_member(std::string_view text) {
  bool duplicate = false;
  std::set<std::string> seen;
  nlohmann::json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
        !seen.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  (void)nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  return duplicate;
}

std::optional<std::string> optional_text(const nlohmann::json& body, const char* key,
                                         std::string& error) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    error = std::string(key) + " non è un testo";
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool same_identity(const std::optional<UserInfo>& a, const std::optional<UserInfo>& b) {
  return a && b && a->id == b->id && a->tenant == b->tenant;
}

std::string token_url(const AuthConfig& config) { return config.origin + "/api/auth/token"; }

std::mutex& refresh_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

AuthConfig build_auth_config() { return {QUIVA_AUTH_ORIGIN, {}}; }

tl::expected<TokenResponse, std::string> read_token_response(std::string_view text) {
  const auto refuse = [](std::string why) { return tl::unexpected<std::string>(std::move(why)); };
  auto body = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return refuse("il corpo non è JSON");
  if (!body.is_object()) return refuse("il corpo non è un oggetto JSON");
  if (has_duplicate_member(text)) return refuse("un campo compare due volte");
  TokenResponse r;
  const auto access = body.find("access_token");
  if (access == body.end() || !access->is_string()) return refuse("access_token mancante");
  r.access_token = access->get<std::string>();
  std::string error;
  r.refresh_token = optional_text(body, "refresh_token", error);
  r.id_token = optional_text(body, "id_token", error);
  if (!error.empty()) return refuse(error);
  if (const auto e = body.find("expires_in"); e != body.end()) {
    if (!e->is_number_unsigned()) return refuse("expires_in non è un intero da 0 in su");
    r.expires_in = e->get<std::uint64_t>();
  }
  return r;
}

void to_json(nlohmann::ordered_json& j, const StoredTokens& t) {
  j = nlohmann::ordered_json{
      {"access_token", t.access_token}, {"refresh_token", ""}, {"expires_in", t.expires_in}};
}

Result<std::string> begin_sign_in(const AuthConfig& config, PendingLogin& pending) {
  auto pair = make_pkce_pair();
  if (!pair) return fail(pair.error());
  auto state = new_state();
  if (!state) return fail(state.error());
  pending.replace(pair->verifier, *state);
  return authorize_url(config.origin, pair->challenge, *state);
}

Result<SignInOutcome> complete_sign_in(const AuthConfig& config, PendingLogin& pending,
                                       system::StoreFile& store, std::string_view url) {
  auto params = read_callback_url(url);
  if (!params) return fail(params.error());
  auto verifier = match_pending_login(pending, *params);
  if (!verifier) return fail(verifier.error());
  auto reply = http::post_form(token_url(config),
                               {{"grant_type", "authorization_code"},
                                {"client_id", std::string(kClientId)},
                                {"redirect_uri", std::string(kRedirectUri)},
                                {"code", params->code},
                                {"code_verifier", *verifier}},
                               config.policy);
  if (!reply) return fail(AppError::auth("Errore scambio token: " + reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return fail(AppError::auth("Token exchange fallito: " + reply->body));
  }
  auto tokens = read_token_response(reply->body);
  if (!tokens) return fail(AppError::auth("Risposta token non valida: " + tokens.error()));
  // Refused before anything is stored.
  if (trim_token(tokens->access_token).empty()) {
    return fail(AppError::auth("Cannot write empty auth token"));
  }
  if (tokens->refresh_token && trim_token(*tokens->refresh_token).empty()) {
    return fail(AppError::auth("Cannot write empty auth token"));
  }

  std::optional<UserInfo> user;
  if (auto claims = decode_jwt_claims(tokens->id_token.value_or(tokens->access_token))) {
    user = user_from_claims(*claims);
  }
  std::optional<UserInfo> previous;
  if (auto stored = store.get("user"); stored && *stored) previous = read_user(**stored);

  if (auto written = write_auth_token("access_token", tokens->access_token); !written) {
    return fail(written.error());
  }
  if (tokens->refresh_token) {
    if (auto written = write_auth_token("refresh_token", *tokens->refresh_token); !written) {
      return fail(written.error());
    }
  } else if (!same_identity(previous, user)) {
    // The old refresh token may be another account's: it must not renew this session.
    if (auto old = read_auth_token("refresh_token"); old && *old) {
      auto cleared = delete_auth_tokens();
      if (!cleared) return fail(cleared.error());
      if (auto again = write_auth_token("access_token", tokens->access_token); !again) {
        return fail(again.error());
      }
    }
  }
  if (user) {
    (void)store.set("user", nlohmann::json::parse(user_json(*user).dump()));
  } else if (!same_identity(previous, user)) {
    (void)store.remove("user");
  }
  return SignInOutcome{{tokens->access_token, tokens->expires_in}, user};
}

Result<StoredTokens> refresh_tokens(const AuthConfig& config) {
  std::lock_guard serial(refresh_lock());
  auto stored = read_auth_token("refresh_token");
  if (!stored) return fail(stored.error());
  if (!*stored) {
    return fail(auth_error("auth_no_refresh_token",
                           "Nessun refresh token salvato: effettua di nuovo il login"));
  }
  auto reply = http::post_form(token_url(config),
                               {{"grant_type", "refresh_token"},
                                {"client_id", std::string(kClientId)},
                                {"refresh_token", **stored}},
                               config.policy);
  if (!reply) return fail(AppError::auth("Errore refresh token: " + reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return fail(AppError::auth("Refresh token fallito: " + reply->body));
  }
  auto tokens = read_token_response(reply->body);
  if (!tokens) return fail(AppError::auth("Risposta refresh non valida: " + tokens.error()));
  if (auto written = write_auth_token("access_token", tokens->access_token); !written) {
    return fail(written.error());
  }
  if (tokens->refresh_token && !trim_token(*tokens->refresh_token).empty()) {
    if (auto written = write_auth_token("refresh_token", *tokens->refresh_token); !written) {
      return fail(written.error());
    }
  }
  return StoredTokens{tokens->access_token, tokens->expires_in};
}

}  // namespace quiva::auth
