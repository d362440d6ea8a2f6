#include "shell/assets.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include <brotli/decode.h>
#include <glib.h>

#include "core/logging.h"

namespace quiva::shell {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const EmbeddedAsset* find_asset(const EmbeddedAssetTable& table, std::string_view key) {
  auto it = std::lower_bound(table.assets.begin(), table.assets.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
  if (it == table.assets.end() || it->path != key) return nullptr;
  return &*it;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::string text(policy);
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::stringstream words(part);
    Directive d;
    if (!(words >> d.name)) continue;
    for (std::string w; words >> w;) d.sources.push_back(w);
    out.push_back(std::move(d));
  }
  return out;
}

std::string serialise(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += ' ' + s;
  }
  return out;
}

// Replaces every placeholder occurrence with a fresh nonce and returns the nonces in order.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder,
                                     const NonceSource& nonce) {
  std::vector<std::string> nonces;
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    nonces.push_back(nonce());
    page.replace(at, placeholder.size(), nonces.back());
    at += nonces.back().size();
  }
  return nonces;
}

void extend(std::vector<Directive>& directives, std::string_view name,
            const std::vector<std::string>& nonces, std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back({std::string(name), {}});
    it = directives.end() - 1;
  }
  if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end()) {
    it->sources.insert(it->sources.begin(), "'self'");
  }
  for (const auto& n : nonces) it->sources.push_back("'nonce-" + n + "'");
  for (const auto& h : hashes) it->sources.emplace_back(h);
}

}  // namespace

std::string random_nonce() {
  // std::random_device reads the kernel's generator (getrandom) on this platform.
  std::random_device device;
  const std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) | device();
  return std::to_string(value);
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::size_t available_in = size;
  const uint8_t* next_in = data;
  BrotliDecoderResult result;
  do {
    uint8_t buffer[65536];
    std::size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string content_type_of(std::string_view key, std::string_view body) {
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".js")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (body.substr(0, 4) == "wOF2") return "application/font-woff";
  return "application/octet-stream";
}

std::string complete_policy(std::string_view policy, std::string& page,
                            std::span<const std::string_view> script_hashes,
                            const NonceSource& nonce) {
  auto directives = parse_policy(policy);
  auto script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
  auto style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
  extend(directives, "script-src", script_nonces, script_hashes);
  extend(directives, "style-src", style_nonces, {});
  return serialise(directives);
}

PrefetchedAssets PrefetchedAssets::of_page(const EmbeddedAssetTable& table, std::string_view page) {
  PrefetchedAssets out;
  const EmbeddedAsset* entry = find_asset(table, page);
  if (entry == nullptr) return out;
  const std::optional<std::string> text =
      brotli_decompress(entry->compressed, entry->compressed_size);
  if (!text) return out;
  for (const EmbeddedAsset& asset : table.assets) {
    if (&asset == entry) continue;
    // Named as a whole attribute value: the key between quotes.
    const std::string quoted = "\"" + std::string(asset.path) + "\"";
    if (text->find(quoted) == std::string::npos) continue;
    if (auto body = brotli_decompress(asset.compressed, asset.compressed_size)) {
      out.bodies_.emplace(std::string(asset.path), std::move(*body));
    }
  }
  return out;
}

std::optional<std::string> PrefetchedAssets::take(std::string_view key) {
  auto it = bodies_.find(std::string(key));
  if (it == bodies_.end()) return std::nullopt;
  std::string body = std::move(it->second);
  bodies_.erase(it);
  return body;
}

Result<ServedAsset> lookup_asset(const EmbeddedAssetTable& table, std::string_view request,
                                 std::string_view policy, const NonceSource& nonce,
                                 PrefetchedAssets* prefetched) {
  std::string_view trimmed = request;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  auto& log = log_target("quiva::assets");
  const EmbeddedAsset* asset = nullptr;
  for (const std::string& key :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    asset = find_asset(table, key);
    if (asset != nullptr) break;
    log.debug("asset {} not found, trying the next fall-back", key);
  }
  if (asset == nullptr) return fail(AppError::io("asset not found: " + std::string(request)));

  std::optional<std::string> body;
  if (prefetched != nullptr) body = prefetched->take(asset->path);
  if (!body) body = brotli_decompress(asset->compressed, asset->compressed_size);
  if (!body) return fail(AppError::io("asset " + std::string(asset->path) + " is damaged"));

  ServedAsset served;
  served.key = std::string(asset->path);
  served.content_type = content_type_of(served.key, *body);
  served.body = std::move(*body);
  if (ends_with(served.key, ".html")) {
    std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
    auto page = std::find_if(table.page_hashes.begin(), table.page_hashes.end(),
                             [&](const PageHashes& p) { return p.page == served.key; });
    if (page != table.page_hashes.end())
      hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    // Lossy UTF-8 view of the page for the placeholder replacement.
    if (!g_utf8_validate(served.body.data(), static_cast<gssize>(served.body.size()), nullptr)) {
      gchar* valid = g_utf8_make_valid(served.body.data(), static_cast<gssize>(served.body.size()));
      served.body = valid;
      g_free(valid);
    }
    served.policy = complete_policy(policy, served.body, hashes, nonce);
  }
  return served;
}

}  // namespace quiva::shell
