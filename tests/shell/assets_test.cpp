#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/config.h"

namespace quiva::shell {
namespace {

std::vector<unsigned char> pack(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A small table: a page with a nonce placeholder, a script, a style sheet, an icon, a font
// (WOFF2 signature) and a file of unknown type; sorted by path as the generator writes it.
class AssetTable : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/app.js", "console.log(1)");
    add("/assets/font.woff2", std::string("wOF2") + std::string(8, '\0'));
    add("/assets/style.css", "body{}");
    add("/blob.bin", "xyz");
    add("/docs/index.html", "<p>docs</p>");
    add("/index.html", std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) +
                           "\" src=\"https://cdn.example/x.js\"></script>");
    add("/quiva.svg", "<svg/>");
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], data_[i].data(), data_[i].size()});
    }
    table_ = {entries_, hashes_, {}};
  }
  void add(std::string path, const std::string& body) {
    paths_.push_back(std::move(path));
    data_.push_back(pack(body));
  }
  Result<ServedAsset> get(std::string_view path) {
    return lookup_asset(table_, path, kContentSecurityPolicy,
                        [this] { return std::to_string(++nonces_); });
  }

  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned char>> data_;
  std::vector<EmbeddedAsset> entries_;
  std::vector<std::string_view> hashes_{"'sha256-AAA='", "'sha256-BBB='"};
  EmbeddedAssetTable table_;
  int nonces_ = 0;
};

TEST_F(AssetTable, LookupFallsBackToTheEntryPage) {
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js/", "/assets/app.js"},   // one trailing slash dropped
      {"/assets/%61pp.js", "/assets/app.js"},  // percent-decoded
      {"/docs", "/docs/index.html"},           // folder page
      {"/docs/", "/docs/index.html"},
      {"/viewer/page/3", "/index.html"},    // client-side route
      {"/assets/app.js//", "/index.html"},  // only one slash is dropped
      {"/../index.html", "/index.html"},    // no file system behind the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = get(c.request);
    ASSERT_TRUE(served) << served.error().message();
    EXPECT_EQ(served->key, c.key);
  }
}

TEST_F(AssetTable, ContentTypesAndPolicyOnlyOnPages) {
  struct Case {
    const char* request;
    const char* type;
    bool policy;
  } cases[] = {
      {"/index.html", "text/html", true},
      {"/assets/app.js", "text/javascript", false},
      {"/assets/style.css", "text/css", false},
      {"/quiva.svg", "image/svg+xml", false},
      {"/assets/font.woff2", "application/font-woff", false},
      {"/blob.bin", "application/octet-stream", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = get(c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_EQ(served->policy.has_value(), c.policy);
  }
  EXPECT_EQ(get("/assets/app.js")->body, "console.log(1)");
}

TEST_F(AssetTable, PagePolicyCarriesHashesAndAFreshNoncePerServe) {
  auto first = get("/");
  auto second = get("/");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->body.find("nonce=\"1\""), std::string::npos) << first->body;
  EXPECT_EQ(first->body.find(kScriptNoncePlaceholder), std::string::npos);
  EXPECT_NE(*first->policy, *second->policy);
  EXPECT_NE(first->policy->find("script-src 'self' 'nonce-1' 'sha256-AAA=' 'sha256-BBB=';"),
            std::string::npos)
      << *first->policy;
  // The other directives go out as configured.
  EXPECT_NE(first->policy->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_NE(first->policy->find("connect-src 'self' https://api.quiva.bremtal.com;"),
            std::string::npos);
  // Spoken replies play from blob: URLs made in the page.
  EXPECT_NE(first->policy->find("media-src 'self' blob:;"), std::string::npos);
  EXPECT_TRUE(first->policy->ends_with("; frame-ancestors 'none'")) << *first->policy;
}

TEST(CompletePolicy, AddsSelfOnlyWhenSomethingIsAdded) {
  struct Case {
    const char* name;
    const char* policy;
    std::string page;
    std::vector<std::string_view> hashes;
    const char* expected;
  } cases[] = {
      {"nothing to add",
       "default-src 'self'; script-src 'none'",
       "<p>",
       {},
       "default-src 'self'; script-src 'none'"},
      {"hash without self",
       "script-src https://a",
       "<p>",
       {"'sha256-X'"},
       "script-src 'self' https://a 'sha256-X'"},
      {"missing directive",
       "default-src 'self'",
       "<p>",
       {"'sha256-X'"},
       "default-src 'self'; script-src 'self' 'sha256-X'"},
      {"style nonce",
       "style-src 'self'",
       std::string("<style nonce=") + std::string(kStyleNoncePlaceholder) + ">",
       {},
       "style-src 'self' 'nonce-7'"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete_policy(c.policy, c.page, c.hashes, [] { return std::string("7"); }),
              c.expected);
  }
}

TEST(Assets, DamagedOrMissingEntriesAreErrors) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00};
  EmbeddedAsset entries[] = {{"/index.html", junk, sizeof junk}};
  EmbeddedAssetTable damaged{entries, {}, {}};
  auto served = lookup_asset(damaged, "/", "default-src 'self'");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error().kind(), "io");
  EXPECT_EQ(served.error().message(), "asset /index.html is damaged");

  EmbeddedAssetTable empty{{}, {}, {}};
  auto missing = lookup_asset(empty, "/x", "default-src 'self'");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "asset not found: /x");
}

// An entry page that names a script and a style sheet; a source map whose key begins with the
// script's, a font the style sheet would load, and a damaged script the page names too.
TEST(PrefetchedAssets, TakesWhatThePageNamesOnceAndServesTheSameBytes) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00};
  const std::string page =
      "<script type=\"module\" crossorigin src=\"/assets/app.js\"></script>"
      "<script src=\"/assets/broken.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/style.css\">";
  const auto app = pack("console.log(1)"), map = pack("{}"), css = pack("body{}"),
             font = pack(std::string("wOF2") + std::string(8, '\0')), html = pack(page);
  const EmbeddedAsset entries[] = {{"/assets/app.js", app.data(), app.size()},
                                   {"/assets/app.js.map", map.data(), map.size()},
                                   {"/assets/broken.js", junk, sizeof junk},
                                   {"/assets/font.woff2", font.data(), font.size()},
                                   {"/assets/style.css", css.data(), css.size()},
                                   {"/index.html", html.data(), html.size()}};
  const EmbeddedAssetTable table{entries, {}, {}};

  PrefetchedAssets prefetched = PrefetchedAssets::of_page(table);
  EXPECT_EQ(prefetched.size(), 2u);
  for (const char* key : {"/assets/app.js", "/assets/style.css"}) {
    auto plain = lookup_asset(table, key, "default-src 'self'");
    auto first = lookup_asset(table, key, "default-src 'self'", random_nonce, &prefetched);
    auto again = lookup_asset(table, key, "default-src 'self'", random_nonce, &prefetched);
    ASSERT_TRUE(plain && first && again) << key;
    EXPECT_EQ(first->body, plain->body) << key;
    EXPECT_EQ(first->content_type, plain->content_type) << key;
    EXPECT_EQ(again->body, plain->body) << key;  // taken once, then decompressed as before
  }
  EXPECT_EQ(prefetched.size(), 0u);
  auto broken =
      lookup_asset(table, "/assets/broken.js", "default-src 'self'", random_nonce, &prefetched);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "asset /assets/broken.js is damaged");

  // No page, or a damaged one, names nothing.
  EXPECT_EQ(PrefetchedAssets::of_page(table, "/absent.html").size(), 0u);
  const EmbeddedAsset damaged_page[] = {{"/assets/app.js", app.data(), app.size()},
                                        {"/index.html", junk, sizeof junk}};
  EXPECT_EQ(PrefetchedAssets::of_page(EmbeddedAssetTable{damaged_page, {}, {}}).size(), 0u);
}

TEST(Assets, RandomNoncesAreDecimalAndDiffer) {
  const std::string a = random_nonce(), b = random_nonce();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace quiva::shell
