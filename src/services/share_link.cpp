#include "services/share_link.h"

#include <algorithm>
#include <array>

#include "core/json_args.h"

#ifndef QUIVA_API_ORIGIN
#define QUIVA_API_ORIGIN "https://api.quiva.bremtal.com"
#endif

namespace quiva::share {

namespace {

using Refusal = tl::unexpected<std::string>;

constexpr std::array<std::string_view, 1> kWrapperKeys = {"data"};
constexpr std::array<std::string_view, 3> kInnerKeys = {"token", "shareUrl", "expiresAt"};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

tl::expected<ShareLink, std::string> read_inner(const nlohmann::json& v) {
  return json_read::read_record<ShareLink>(
      v, kInnerKeys, 2, 2, "Inner",
      [](ShareLink& link, std::size_t i,
         const nlohmann::json& value) -> tl::expected<void, std::string> {
        if (i == 2) {
          if (value.is_null()) {
            link.expires_at.reset();
            return {};
          }
          auto text = json_read::as_string(value);
          if (!text) return Refusal(text.error());
          link.expires_at = std::move(*text);
          return {};
        }
        auto text = json_read::as_string(value);
        if (!text) return Refusal(text.error());
        (i == 0 ? link.token : link.share_url) = std::move(*text);
        return {};
      });
}

}  // namespace

ApiConfig build_api_config() { return {QUIVA_API_ORIGIN, {}}; }

void to_json(nlohmann::ordered_json& j, const ShareLink& link) {
  j = nlohmann::ordered_json::object();
  j["token"] = link.token;
  j["share_url"] = link.share_url;
  j["expires_at"] =
      link.expires_at ? nlohmann::ordered_json(*link.expires_at) : nlohmann::ordered_json(nullptr);
}

Result<std::string> validate_api_base(const ApiConfig& config, std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text != config.origin) {
    return fail(AppError::network("Origine API non consentita: " + std::string(text)));
  }
  return config.origin;
}

tl::expected<ShareLink, std::string> read_share_reply(std::string_view body) {
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return Refusal("the reply is not JSON");
  std::optional<ShareLink> inner;
  auto wrapper = json_read::read_record<bool>(
      parsed, kWrapperKeys, 1, 1, "Wrapper",
      [&](bool& seen, std::size_t, const nlohmann::json& value) -> tl::expected<void, std::string> {
        auto link = read_inner(value);
        if (!link) return Refusal(link.error());
        inner = std::move(*link);
        seen = true;
        return {};
      });
  if (!wrapper) return Refusal(wrapper.error());
  return std::move(*inner);
}

Result<ShareLink> create_share_link(const ApiConfig& config, std::string_view api_base,
                                    std::string_view access_token, std::string_view document_id,
                                    std::optional<std::uint32_t> expires_in_days) {
  auto origin = validate_api_base(config, api_base);
  if (!origin) return fail(origin.error());
  // A control character would end the header line and start another one.
  if (std::any_of(access_token.begin(), access_token.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return fail(AppError::network(
        "Share request failed: il token di accesso contiene caratteri di controllo"));
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["documentId"] = std::string(document_id);
  body["expiresInDays"] =
      expires_in_days ? nlohmann::ordered_json(*expires_in_days) : nlohmann::ordered_json(nullptr);
  auto reply =
      http::post_json(*origin + "/api/v1/shares", body.dump(),
                      {{"Authorization", "Bearer " + std::string(access_token)}}, config.policy);
  if (!reply) return fail(AppError::network("Share request failed: " + reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    return fail(AppError::network("Share creation failed with status " +
                                  std::to_string(reply->status) + " " +
                                  http::reason_phrase(reply->status) + ": " + reply->body));
  }
  auto link = read_share_reply(reply->body);
  if (!link) return fail(AppError::network("Bad share response JSON: " + link.error()));
  return std::move(*link);
}

}  // namespace quiva::share
