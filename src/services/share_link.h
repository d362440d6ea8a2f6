// Share links: the maker's service makes a share of an uploaded document and answers its token,
// public link and expiry. Only the product's own API origin is asked; the access token travels
// in the Authorization header and is never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "services/http_client.h"

namespace quiva::share {

// The product API origin (no trailing slash): the build's https origin, or a loopback one in
// tests.
struct ApiConfig {
  std::string origin;
  http::Policy policy;
};
ApiConfig build_api_config();

struct ShareLink {
  std::string token;
  std::string share_url;
  std::optional<std::string> expires_at;
};
void to_json(nlohmann::ordered_json& j, const ShareLink& link);

// `text` trimmed of white space and of every trailing "/" must be the configured origin exactly
// (case and length); the origin is the answer. Otherwise AppError::network("Origine API non
// consentita: <the trimmed text>").
[[nodiscard]] Result<std::string> validate_api_base(const ApiConfig& config, std::string_view text);

// The service's reply {data: {token, shareUrl, expiresAt?}} (objects or arrays of their members
// in this order); the reader's text when it is not one.
[[nodiscard]] tl::expected<ShareLink, std::string> read_share_reply(std::string_view body);

// POST <origin>/api/v1/shares {documentId, expiresInDays (null when absent)} with
// "Authorization: Bearer <accessToken>". Errors, all AppError::network: the origin's refusal
// (nothing sent), "Share request failed: ..." (not sent, no answer, or an access token holding
// a control character), "Share creation failed with status <code> <reason>: <body>", "Bad
// share response JSON: ...".
[[nodiscard]] Result<ShareLink> create_share_link(const ApiConfig& config,
                                                  std::string_view api_base,
                                                  std::string_view access_token,
                                                  std::string_view document_id,
                                                  std::optional<std::uint32_t> expires_in_days);

}  // namespace quiva::share
