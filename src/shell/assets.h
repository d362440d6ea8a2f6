// The asset server: answers a request path from the embedded table with the decompressed
// bytes, the content type and, for pages, the completed content security policy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/app_error.h"
#include "shell/asset_table.h"

namespace quiva::shell {

struct ServedAsset {
  std::string key;   // the table entry that answered, e.g. "/index.html"
  std::string body;  // decompressed (pages with their nonces filled in)
  std::string content_type;
  std::optional<std::string> policy;  // only for ".html" entries
};

// Draws one nonce (a decimal unsigned 64-bit number). Replaceable for tests.
using NonceSource = std::function<std::string()>;
std::string random_nonce();

// The files a page names in its own text (its scripts, style sheets and module preloads),
// decompressed ahead of their requests. Made on a worker while the web process starts, so that
// the requests the page's loading waits on cost the main thread no decompression. Each body is
// handed out once, to the first request of its key; later ones decompress as usual.
class PrefetchedAssets {
 public:
  PrefetchedAssets() = default;
  // Decompresses every other entry of `table` whose key `page`'s stored text names (e.g.
  // src="/assets/index.js"). A page missing from the table, or one that does not decompress,
  // names nothing.
  static PrefetchedAssets of_page(const EmbeddedAssetTable& table,
                                  std::string_view page = "/index.html");
  // The body of `key` if it was prefetched and not yet taken; it is forgotten.
  std::optional<std::string> take(std::string_view key);
  std::size_t size() const { return bodies_.size(); }

 private:
  std::unordered_map<std::string, std::string> bodies_;
};

// Looks `path` up: one trailing "/" dropped, percent-decoded, the empty path is the entry page;
// then the key itself, key + ".html", key + "/index.html", and finally the entry page. The body
// comes from `prefetched` when it holds the key. Errors: io "asset not found: <path>" when even
// the entry page is absent, io "asset <key> is damaged" when the stored bytes do not
// decompress.
Result<ServedAsset> lookup_asset(const EmbeddedAssetTable& table, std::string_view path,
                                 std::string_view policy, const NonceSource& nonce = random_nonce,
                                 PrefetchedAssets* prefetched = nullptr);

// The content type of an entry: by the key's extension, WOFF2 fonts by their signature.
std::string content_type_of(std::string_view key, std::string_view body);

// Completes `policy` for one page: fills each nonce placeholder in `page` with a fresh nonce and
// adds 'self' (when missing), the nonces and the hash sources to script-src, and the style
// nonces to style-src. Directives without additions are sent as configured.
std::string complete_policy(std::string_view policy, std::string& page,
                            std::span<const std::string_view> script_hashes,
                            const NonceSource& nonce);

// Brotli decompression of a stored asset; nothing when the stream is damaged.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

// "%41" -> "A"; a malformed escape is kept as written.
std::string percent_decode(std::string_view text);

}  // namespace quiva::shell
