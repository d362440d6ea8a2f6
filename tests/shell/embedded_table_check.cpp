// The generated table matches the folder it was made from: every file, byte for byte, and one
// correct hash source per script.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/asset_table.h"
#include "shell/assets.h"
#include "support/test_files.h"

namespace quiva::shell {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

TEST(EmbeddedTable, HoldsEveryFileOfTheFolder) {
  const auto& table = embedded_assets();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QUIVA_ASSET_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + entry.path().lexically_relative(QUIVA_ASSET_DIR).generic_string();
    SCOPED_TRACE(key);
    auto it = std::find_if(table.assets.begin(), table.assets.end(),
                           [&](const EmbeddedAsset& a) { return a.path == key; });
    ASSERT_NE(it, table.assets.end());
    EXPECT_EQ(brotli_decompress(it->compressed, it->compressed_size), read_file(entry.path()));
  }
  EXPECT_EQ(table.assets.size(), files);
  EXPECT_TRUE(std::is_sorted(
      table.assets.begin(), table.assets.end(),
      [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
}

TEST(EmbeddedTable, ScriptHashesAreSha256OfEachScript) {
  const auto& table = embedded_assets();
  std::vector<std::string> expected;
  for (const auto& asset : table.assets) {
    if (asset.path.rfind("/assets/", 0) != 0 || !asset.path.ends_with(".js")) continue;
    const auto body = brotli_decompress(asset.compressed, asset.compressed_size);
    ASSERT_TRUE(body);
    gsize length = 32;
    guint8 digest[32];
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(body->data()),
                      static_cast<gssize>(body->size()));
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, length);
    expected.push_back("'sha256-" + std::string(b64) + "'");
    g_free(b64);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end()),
            expected);
}

}  // namespace
}  // namespace quiva::shell
