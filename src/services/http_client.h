// The one way this program talks HTTP to the maker's service (libcurl): TLS verified, https
// only (plain http only to a loopback address, and only when the caller's policy allows it, which
// only tests do), no redirects followed (the requests carry codes and tokens), a connect time-out
// of 30 s and an abort when fewer than one byte a second arrive for 30 s, and a cap on the reply.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace quiva::http {

struct Policy {
  bool allow_plain_loopback = false;
};

struct Response {
  long status = 0;
  std::string body;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Whether `url` may be asked under the policy: https, or http to 127.0.0.0/8, localhost or [::1]
// when the policy allows it.
bool url_allowed(const std::string& url, const Policy& policy);

// POST of form fields (application/x-www-form-urlencoded, in the given order). The error is the
// transport's text; a reply of any status is a Response.
tl::expected<Response, std::string> post_form(const std::string& url, const Fields& fields,
                                              const Policy& policy);

// POST of a JSON body (application/json) with extra request headers ("Name: value" each). A
// header value holding a control character is refused before anything is sent (it could end
// the header and start another).
tl::expected<Response, std::string> post_json(const std::string& url, const std::string& body,
                                              const Fields& headers, const Policy& policy);

// The standard reason phrase of an HTTP status ("Forbidden" for 403), or "<unknown status
// code>" for a code without one.
std::string reason_phrase(long status);

}  // namespace quiva::http
