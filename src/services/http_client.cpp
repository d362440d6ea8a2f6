#include "services/http_client.h"

#include <algorithm>
#include <memory>

#include "services/curl_api.h"

namespace quiva::http {

namespace {

constexpr std::size_t kMaxReply = 1 << 20;

struct Sink {
  std::string body;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body.size() + n > kMaxReply) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, n);
  return n;
}

std::string form_encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool url_allowed(const std::string& url, const Policy& policy) {
  if (url.rfind("https://", 0) == 0) return true;
  if (!policy.allow_plain_loopback || url.rfind("http://", 0) != 0) return false;
  const std::string rest = url.substr(7);
  const std::string host = rest.substr(0, rest.find_first_of("/?#"));
  const auto without_port = [](const std::string& h) {
    if (!h.empty() && h.front() == '[') return h.substr(0, h.find(']') + 1);
    return h.substr(0, h.find(':'));
  };
  const std::string name = without_port(host);
  const bool dotted = !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
  return name == "localhost" || name == "[::1]" || (dotted && name.rfind("127.", 0) == 0);
}

namespace {

// One request: `body` posted with `content_type`, the reply collected under the cap.
tl::expected<Response, std::string> post(const std::string& url, const std::string& body,
                                         const std::string& content_type, const Fields& headers,
                                         const Policy& policy) {
  if (!url_allowed(url, policy)) {
    return tl::unexpected<std::string>("indirizzo non ammesso (serve https): " + url);
  }
  for (const auto& [name, value] : headers) {
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    if (std::any_of(name.begin(), name.end(), control) ||
        std::any_of(value.begin(), value.end(), control)) {
      return tl::unexpected<std::string>("carattere di controllo nell'intestazione " + name);
    }
  }
  const Result<CurlApi>& bound = curl_api();
  if (!bound) return tl::unexpected<std::string>(bound.error().message());
  const CurlApi& api = *bound;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return tl::unexpected<std::string>("libcurl non inizializzato");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, api.slist_free_all);
  const auto add_header = [&](const std::string& line) {
    curl_slist* grown = api.slist_append(list.get(), line.c_str());
    if (grown != nullptr) {
      (void)list.release();
      list.reset(grown);
    }
    return grown != nullptr;
  };
  if (!add_header("Content-Type: " + content_type)) {
    return tl::unexpected<std::string>("libcurl: intestazioni non create");
  }
  for (const auto& [name, value] : headers) {
    if (!add_header(name + ": " + value)) {
      return tl::unexpected<std::string>("libcurl: intestazioni non create");
    }
  }
  Sink sink;
  char errors[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_POST, 1L);
  api.easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  api.easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  api.easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, policy.allow_plain_loopback ? "https,http" : "https");
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  const CURLcode done = api.easy_perform(c);
  if (sink.too_large) return tl::unexpected<std::string>("risposta troppo grande");
  if (done != CURLE_OK) {
    return tl::unexpected<std::string>(errors[0] ? std::string(errors)
                                                 : std::string(api.easy_strerror(done)));
  }
  Response response;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace

tl::expected<Response, std::string> post_form(const std::string& url, const Fields& fields,
                                              const Policy& policy) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += form_encode(name) + "=" + form_encode(value);
  }
  return post(url, body, "application/x-www-form-urlencoded", {}, policy);
}

tl::expected<Response, std::string> post_json(const std::string& url, const std::string& body,
                                              const Fields& headers, const Policy& policy) {
  return post(url, body, "application/json", headers, policy);
}

std::string reason_phrase(long status) {
  static constexpr std::pair<long, const char*> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return phrase;
  }
  return "<unknown status code>";
}

}  // namespace quiva::http
