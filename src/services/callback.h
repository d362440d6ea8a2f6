// The browser's way back into a sign-in: the quiva://auth/callback link read and checked, and
// the pending sign-in (verifier and state) it must match. Nothing here logs the link: it carries
// the authorization code.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace quiva::auth {

// The parts of an absolute URL that the callback check reads. The scheme is lower-cased; the
// host of a link such as quiva://auth/... is kept as written.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string path;
  std::optional<std::string> query;
};

// Refuses text with control characters or spaces, a missing or malformed scheme, and a scheme
// not followed by "//"; the error is a short English text.
tl::expected<ParsedUrl, std::string> parse_url(std::string_view text);

// Scheme "quiva", host "auth", path "/callback", all exact.
bool is_auth_callback_url(const ParsedUrl& url);

// A form-urlencoded query as a map ("+" is a space, %XX decoded); the last of repeated names wins.
std::map<std::string, std::string> decode_form_query(std::string_view query);

struct CallbackParams {
  std::string code;
  std::string state;
};

// The code and state of the link, or its refusal: "Invalid callback URL: {}", "Unexpected
// callback URL" (kind and code "auth"), auth_missing_code, auth_missing_state.
Result<CallbackParams> read_callback_url(std::string_view url);

// The pending sign-in: the verifier and state of the last start, each in its own slot. Each take
// empties its slot in one locked step, so of two callbacks for one sign-in only one gets it.
class PendingLogin {
 public:
  void replace(std::string verifier, std::string state);
  std::optional<std::string> take_state();
  std::optional<std::string> take_verifier();

 private:
  std::mutex verifier_lock_;
  std::optional<std::string> verifier_;
  std::mutex state_lock_;
  std::optional<std::string> state_;
};

// The checks against the pending sign-in, in order: the state is taken (auth_no_login when there
// is none), compared byte for byte (auth_state_mismatch, the verifier stays), then the verifier
// is taken (auth_missing_verifier). Gives the verifier for the code exchange.
Result<std::string> match_pending_login(PendingLogin& pending, const CallbackParams& params);

}  // namespace quiva::auth
