#include "services/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "core/atomic_file.h"
#include "crypto/minisign.h"
#include "services/curl_api.h"
#include "system/update_files.h"

#ifndef QUIVA_UPDATER_ENDPOINT
#define QUIVA_UPDATER_ENDPOINT "https://releases.quiva.app/quiva/latest-{{target}}.json"
#endif
#ifndef QUIVA_UPDATER_PUBKEY
#define QUIVA_UPDATER_PUBKEY ""
#endif

namespace quiva::updates {

namespace {

constexpr std::size_t kMaxDescription = 1 << 20;
constexpr std::string_view kInvalidRelease = "Could not fetch a valid release JSON from the remote";

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The settings every request of the updater shares: TLS verified, https only (plain http to
// loopback only under a test policy), a 30 s connect time-out and an abort when the transfer
// stalls for 30 s. Empty when libcurl cannot be loaded or started.
Curl new_request(const std::string& url, const http::Policy& policy, char* errors) {
  const Result<http::CurlApi>& bound = http::curl_api();
  if (!bound) return Curl(nullptr, nullptr);
  const http::CurlApi& api = *bound;
  Curl curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return curl;
  CURL* c = curl.get();
  const char* protocols = policy.allow_plain_loopback ? "https,http" : "https";
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  return curl;
}

// libcurl's functions, once new_request has made a request.
const http::CurlApi& curl_functions() { return *http::curl_api(); }

std::string transport_error(CURLcode code, const char* errors) {
  return errors[0] ? std::string(errors) : std::string(curl_functions().easy_strerror(code));
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

struct DescriptionSink {
  std::string body;
  bool too_large = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<DescriptionSink*>(user);
  const size_t n = size * count;
  if (sink->body.size() + n > kMaxDescription) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct DownloadSink {
  int fd = -1;
  CURL* curl = nullptr;
  const DownloadObserver* observer = nullptr;
  minisign::Verifier* verifier = nullptr;
  std::uint64_t max = 0;
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;
  bool write_failed = false;
};

size_t store(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<DownloadSink*>(user);
  const size_t n = size * count;
  if (!sink->started) {
    sink->started = true;
    const http::CurlApi& api = curl_functions();
    long status = 0;
    api.easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    api.easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (status >= 200 && status < 300 && sink->observer->started) {
      sink->observer->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
  if (sink->received + n > sink->max) {
    sink->too_large = true;
    return 0;
  }
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      sink->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  sink->verifier->update(std::string_view(data, n));
  sink->received += n;
  if (sink->observer->progress) sink->observer->progress(n);
  return n;
}

}  // namespace

UpdaterConfig build_updater_config(std::string current_version) {
  UpdaterConfig config;
  config.endpoint = QUIVA_UPDATER_ENDPOINT;
  config.public_key = QUIVA_UPDATER_PUBKEY;
  config.current_version = std::move(current_version);
  const auto layout = system::install_layout_of_running_program();
  config.install_root = layout.root;
  config.package_managed = layout.package_managed;
  return config;
}

std::string expand_endpoint(const UpdaterConfig& config) {
  std::string url = config.endpoint;
  replace_all(url, "{{target}}", config.target);
  replace_all(url, "{{current_version}}", config.current_version);
  replace_all(url, "{{arch}}", config.arch);
  replace_all(url, "{{bundle_type}}", config.bundle_type);
  return url;
}

std::vector<std::string> platform_keys(const UpdaterConfig& config) {
  const std::string base = config.target + "-" + config.arch;
  return {base + "-" + config.bundle_type, base};
}

tl::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config) {
  if (config.package_managed)
    return tl::unexpected<std::string>(std::string(kPackageManagerMessage));
  const auto current = parse_version(config.current_version);
  if (!current) return tl::unexpected<std::string>("The running version is not a valid version");
  const std::string url = expand_endpoint(config);
  if (!http::url_allowed(url, config.policy))
    return tl::unexpected<std::string>("The update endpoint must use https");
  char errors[CURL_ERROR_SIZE] = {};
  Curl curl = new_request(url, config.policy, errors);
  if (!curl) return tl::unexpected<std::string>("The network library could not start");
  const http::CurlApi& api = curl_functions();
  DescriptionSink sink;
  api.easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(curl.get(), CURLOPT_HTTPHEADER, nullptr);
  api.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  api.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode done = api.easy_perform(curl.get());
  if (sink.too_large) return tl::unexpected<std::string>(std::string(kInvalidRelease));
  if (done != CURLE_OK) return tl::unexpected<std::string>(transport_error(done, errors));
  long status = 0;
  api.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status == 204) return std::optional<Release>();
  if (status < 200 || status >= 300)
    return tl::unexpected<std::string>(std::string(kInvalidRelease));
  auto release = parse_release(sink.body, platform_keys(config));
  if (!release)
    return tl::unexpected<std::string>(std::string(kInvalidRelease) + ": " + release.error());
  if (compare_versions(release->parsed, *current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

tl::expected<void, std::string> download_and_stage(const UpdaterConfig& config,
                                                   const Release& release,
                                                   const DownloadObserver& observer) {
  if (config.package_managed)
    return tl::unexpected<std::string>(std::string(kPackageManagerMessage));
  if (config.public_key.empty())
    return tl::unexpected<std::string>("No public key is configured to verify updates");
  const auto key = minisign::parse_public_key(config.public_key);
  if (!key)
    return tl::unexpected<std::string>("The configured update key is not valid: " + key.error());
  const auto signature = minisign::parse_signature(release.signature);
  if (!signature)
    return tl::unexpected<std::string>("The update's signature is not valid: " + signature.error());
  if (!http::url_allowed(release.url, config.policy))
    return tl::unexpected<std::string>("The update download must use https");
  if (config.install_root.empty() || ::access(config.install_root.c_str(), W_OK) != 0)
    return tl::unexpected<std::string>("The program folder cannot be written: " +
                                       config.install_root.string());

  auto temp = TempFile::create(config.install_root.string(), ".quiva-download-", ".zip");
  if (!temp)
    return tl::unexpected<std::string>("The download cannot be saved: " + temp.error().message());
  minisign::Verifier verifier(*key, *signature);
  char errors[CURL_ERROR_SIZE] = {};
  Curl curl = new_request(release.url, config.policy, errors);
  if (!curl) return tl::unexpected<std::string>("The network library could not start");
  const http::CurlApi& api = curl_functions();
  DownloadSink sink{temp->fd(), curl.get(), &observer, &verifier, config.max_download};
  // A download carries no credentials, so it may follow the server's redirects, with the same
  // protocols only.
  api.easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR,
                  config.policy.allow_plain_loopback ? "https,http" : "https");
  api.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, store);
  api.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode done = api.easy_perform(curl.get());
  if (sink.too_large) return tl::unexpected<std::string>("The update download is too large");
  if (sink.write_failed) return tl::unexpected<std::string>("The download cannot be saved");
  if (done != CURLE_OK) return tl::unexpected<std::string>(transport_error(done, errors));
  long status = 0;
  api.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300)
    return tl::unexpected<std::string>("Download request failed with status: " +
                                       std::to_string(status));
  if (observer.finished) observer.finished();
  if (auto verified = verifier.finish(); !verified)
    return tl::unexpected<std::string>("The update's signature does not match: " +
                                       verified.error());
  if (::fsync(temp->fd()) != 0) return tl::unexpected<std::string>("The download cannot be saved");
  auto staged = system::stage_update(config.install_root, temp->path(), release.version);
  if (!staged) return tl::unexpected<std::string>(staged.error().message());
  return {};
}

}  // namespace quiva::updates
