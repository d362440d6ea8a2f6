// The web front end as it ships inside the executable: every file brotli-compressed at build
// time, with the script hashes the content security policy needs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quiva::shell {

struct EmbeddedAsset {
  std::string_view path;            // leading "/", e.g. "/assets/index.js"
  const unsigned char* compressed;  // brotli stream
  std::size_t compressed_size;
};

// The CSP hash sources of one page's own inline scripts.
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;            // sorted by path, unique
  std::span<const std::string_view> script_hashes;  // 'sha256-...' of every script asset, by path
  std::span<const PageHashes> page_hashes;          // sorted by page
};

// The table generated from the front end's build output.
const EmbeddedAssetTable& embedded_assets();

// Marks an element that needs a fresh nonce each time its page is served.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QUIVA_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUIVA_STYLE_NONCE__";

}  // namespace quiva::shell
