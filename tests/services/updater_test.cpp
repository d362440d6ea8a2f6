#include "services/updater.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/fake_service.h"
#include "support/minisign_signer.h"
#include "support/test_files.h"
#include "system/update_files.h"

namespace quiva::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::base64;
using testing_support::MinisignKey;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchDir;

TEST(Versions, OrderAsSemanticVersioningSays) {
  // Each is older than the next.
  const char* chain[] = {"0.2.6",
                         "0.2.7",
                         "0.2.8",
                         "0.10.0",
                         "1.0.0-alpha",
                         "1.0.0-alpha.1",
                         "1.0.0-alpha.beta",
                         "1.0.0-beta",
                         "1.0.0-beta.2",
                         "1.0.0-beta.11",
                         "1.0.0-rc.1",
                         "1.0.0",
                         "1.0.1",
                         "1.1.0",
                         "2.0.0",
                         "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    SCOPED_TRACE(std::string(chain[i]) + " < " + chain[i + 1]);
    const auto a = parse_version(chain[i]);
    const auto b = parse_version(chain[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(compare_versions(*a, *b), 0);
    EXPECT_GT(compare_versions(*b, *a), 0);
    EXPECT_EQ(compare_versions(*a, *a), 0);
  }
  // Build metadata takes no part.
  EXPECT_EQ(compare_versions(*parse_version("0.2.7+linux.1"), *parse_version("0.2.7")), 0);
  for (const char* bad :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "v1.0.0", " 1.0.0", "1.0.0 ", "1.0.0-",
        "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0-a_b", "1.-1.0", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_version(bad));
  }
}

TEST(ReleaseDescription, IsReadForThisPlatform) {
  const std::vector<std::string> keys = {"linux-x86_64-archive", "linux-x86_64"};
  struct Case {
    const char* name;
    const char* body;
    const char* url;    // nullptr when refused
    const char* error;  // part of the refusal
  };
  const Case cases[] = {
      {"platform with the kind first",
       R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"},
           "linux-x86_64-archive":{"url":"https://a/kind","signature":"s"}}})",
       "https://a/kind", nullptr},
      {"platform without the kind",
       R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://a/w","signature":"s"},
           "linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       "https://a/plain", nullptr},
      {"single download", R"({"version":"0.3.0","url":"https://a/one","signature":"s"})",
       "https://a/one", nullptr},
      {"no download for linux",
       R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://a/w","signature":"s"}}})",
       nullptr, "no download for linux-x86_64"},
      {"platforms not an object", R"({"version":"0.3.0","platforms":[]})", nullptr,
       "platforms are not an object"},
      {"no signature", R"({"version":"0.3.0","url":"https://a/one"})", nullptr, "no signature"},
      {"empty signature", R"({"version":"0.3.0","url":"https://a/one","signature":""})", nullptr,
       "no signature"},
      {"no url", R"({"version":"0.3.0","signature":"s"})", nullptr, "no download URL"},
      {"no version", R"({"url":"https://a/one","signature":"s"})", nullptr, "no version"},
      {"bad version", R"({"version":"0.3","url":"https://a/one","signature":"s"})", nullptr,
       "version is not valid"},
      {"notes not text", R"({"version":"0.3.0","notes":5,"url":"https://a","signature":"s"})",
       nullptr, "notes are not text"},
      {"not an object", "[]", nullptr, "not a JSON object"},
      {"not JSON", "<html>", nullptr, "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto release = parse_release(c.body, keys);
    if (c.url) {
      ASSERT_TRUE(release) << release.error();
      EXPECT_EQ(release->url, c.url);
      EXPECT_EQ(release->version, "0.3.0");
    } else {
      ASSERT_FALSE(release);
      EXPECT_NE(release.error().find(c.error), std::string::npos) << release.error();
    }
  }
  const auto full = parse_release(
      R"({"version":"0.3.0","notes":"Faster","pub_date":"2026-12-01T10:00:00Z","url":"https://a","signature":"s"})",
      keys);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->notes, "Faster");
  EXPECT_EQ(full->pub_date, "2026-12-01T10:00:00Z");
}

// The fake service as the release server.
class ReleaseServer {
 public:
  const std::string& origin() const { return fake_.origin(); }

  // POST /test/updates with `body`.
  void set(const json& body) const {
    const std::string text = body.dump();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string url = origin() + "/test/updates";
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(
        c.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    const CURLcode done = curl_easy_perform(c.get());
    curl_slist_free_all(headers);
    if (done != CURLE_OK) throw std::runtime_error("the fake service did not take the settings");
  }

 private:
  testing_support::FakeService fake_;
};

// A release archive of the install tree, made by Python's zipfile.
std::string release_archive(const ScratchDir& scratch, const std::string& program) {
  const std::string path = scratch / "release.zip";
  const auto r = run_program("python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    info = zipfile.ZipInfo("bin/quiva")
    info.external_attr = 0o100755 << 16
    z.writestr(info, sys.argv[2])
)",
                                         path, program});
  if (!r.ok()) throw std::runtime_error("zip: " + r.errors);
  return read_file(path);
}

class Updater : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.make_dir("install");
    scratch_.write("install/bin/quiva", "old program");
    archive_ = release_archive(scratch_, "new program");
  }
  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoint = server_.origin() + "/quiva/latest-{{target}}.json";
    c.public_key = key_.public_setting();
    c.current_version = "0.2.7";
    c.policy.allow_plain_loopback = true;
    c.install_root = root_;
    return c;
  }
  json release(const std::string& version, const std::string& signature) const {
    return {{"version", version},
            {"notes", "Notes"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", server_.origin() + "/releases/quiva.zip"}, {"signature", signature}}}}}};
  }
  // Serves `version` signed over `signed_bytes`, with `served` as the file.
  void serve(const std::string& version, const std::string& signed_bytes, const std::string& served,
             const MinisignKey& by) const {
    server_.set({{"status", 200},
                 {"release", release(version, by.signature_setting(signed_bytes))},
                 {"files", {{"quiva.zip", base64(served)}}}});
  }
  std::vector<std::string> root_names() const { return testing_support::list_dir(root_); }

  ReleaseServer server_;
  MinisignKey key_;
  ScratchDir scratch_;
  fs::path root_;
  std::string archive_;
};

TEST_F(Updater, OffersOnlyStrictlyNewerVersions) {
  struct Case {
    int status;
    const char* version;
    bool offered;
  };
  const Case cases[] = {
      {200, "0.2.8", true},          {200, "0.3.0-beta.1", true}, {200, "0.2.7", false},
      {200, "0.2.7+rebuild", false}, {200, "0.2.7-rc.1", false},  {200, "0.1.9", false},
      {204, "9.9.9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    server_.set({{"status", c.status}, {"release", release(c.version, "c2ln")}});
    const auto found = check_for_update(config());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->has_value(), c.offered);
    if (c.offered) {
      EXPECT_EQ((*found)->version, c.version);
      EXPECT_EQ((*found)->notes, "Notes");
    }
  }
}

TEST_F(Updater, ReportsAServerThatGivesNoValidDescription) {
  for (const json& setting :
       {json{{"status", 500}, {"release", {{"error", "down"}}}},
        json{{"status", 200}, {"release", {{"notes", "no version"}}}}, json{{"status", 404}}}) {
    SCOPED_TRACE(setting.dump());
    server_.set(setting);
    const auto found = check_for_update(config());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().rfind("Could not fetch a valid release JSON from the remote", 0), 0u);
  }
  // Plain http is refused unless the policy is a test's, and so is any other scheme.
  UpdaterConfig plain = config();
  plain.policy.allow_plain_loopback = false;
  EXPECT_EQ(check_for_update(plain).error(), "The update endpoint must use https");
  plain.endpoint = "file:///etc/quiva.json";
  EXPECT_EQ(check_for_update(plain).error(), "The update endpoint must use https");
  // A package manager's copy never asks.
  UpdaterConfig packaged = config();
  packaged.package_managed = true;
  EXPECT_EQ(check_for_update(packaged).error(), kPackageManagerMessage);
}

TEST_F(Updater, StagesADownloadThatMatchesItsSignature) {
  for (bool with_length : {true, false}) {
    SCOPED_TRACE(with_length ? "with a length" : "without a length");
    serve("0.3.0", archive_, archive_, key_);
    server_.set({{"length", with_length}});
    const auto found = check_for_update(config());
    ASSERT_TRUE(found && *found);
    std::optional<std::optional<std::uint64_t>> started;
    std::uint64_t received = 0;
    bool finished = false;
    DownloadObserver observer{[&](std::optional<std::uint64_t> n) { started = n; },
                              [&](std::uint64_t n) { received += n; }, [&] { finished = true; }};
    const auto done = download_and_stage(config(), **found, observer);
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, with_length ? std::optional<std::uint64_t>(archive_.size()) : std::nullopt);
    EXPECT_EQ(received, archive_.size());
    EXPECT_TRUE(finished);
    const auto staged = system::read_staged_update(root_);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->version, "0.3.0");
    // Applied only at the next start.
    EXPECT_EQ(read_file(root_ / "bin/quiva"), "old program");
    // Nothing of the download is left beside the program.
    EXPECT_EQ(root_names(), (std::vector<std::string>{".quiva-update", "bin"}));
    system::discard_staged_update(root_);
  }
}

TEST_F(Updater, RefusesTamperedDownloadsAndOtherKeysAndStagesNothing) {
  std::string tampered = archive_;
  tampered[tampered.size() / 2] ^= 0x20;
  const MinisignKey stranger;
  struct Case {
    const char* name;
    std::string served;
    const MinisignKey* signer;
    const char* error;
  };
  const Case cases[] = {
      {"tampered file", tampered, &key_,
       "The update's signature does not match: the signature is not valid"},
      {"longer file", archive_ + "x", &key_, "The update's signature does not match"},
      {"another key", archive_, &stranger, "The update's signature does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve("0.3.0", archive_, c.served, *c.signer);
    const auto found = check_for_update(config());
    ASSERT_TRUE(found && *found);
    const auto done = download_and_stage(config(), **found, {});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().rfind(c.error, 0), 0u) << done.error();
    EXPECT_FALSE(system::read_staged_update(root_));
    EXPECT_EQ(root_names(), std::vector<std::string>{"bin"});
    EXPECT_EQ(read_file(root_ / "bin/quiva"), "old program");
  }
  // A signature that is no signature, a missing file and a configuration without a key.
  server_.set({{"status", 200}, {"release", release("0.3.0", "bm90IGEgc2lnbmF0dXJl")}});
  auto found = check_for_update(config());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(download_and_stage(config(), **found, {})
                .error()
                .rfind("The update's signature is not valid", 0),
            0u);
  serve("0.3.0", archive_, archive_, key_);
  server_.set({{"files", json::object()}});
  found = check_for_update(config());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(download_and_stage(config(), **found, {}).error(),
            "Download request failed with status: 404");
  UpdaterConfig keyless = config();
  keyless.public_key.clear();
  EXPECT_EQ(download_and_stage(keyless, **found, {}).error(),
            "No public key is configured to verify updates");
  EXPECT_EQ(root_names(), std::vector<std::string>{"bin"});
}

}  // namespace
}  // namespace quiva::updates
