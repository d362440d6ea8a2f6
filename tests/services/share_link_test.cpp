// create_share_link against the loopback fake: the origin check, the request it sends, the
// reply's reading and the error texts.
#include "services/share_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/fake_service.h"

namespace quiva::share {
namespace {

using testing_support::FakeService;

const ApiConfig kProduct{"https://api.quiva.bremtal.com", {}};

TEST(ValidateApiBase, AcceptsTheOriginExactlyAfterTrimming) {
  struct Case {
    const char* text;
    const char* refused;  // the text named in the refusal, nullptr when accepted
  };
  const Case cases[] = {
      {"https://api.quiva.bremtal.com", nullptr},
      {"  https://api.quiva.bremtal.com///  ", nullptr},
      {"\thttps://api.quiva.bremtal.com/\n", nullptr},
      {"https://api.quiva.bremtal.com/api", "https://api.quiva.bremtal.com/api"},
      {"https://API.quiva.bremtal.com", "https://API.quiva.bremtal.com"},
      {"http://api.quiva.bremtal.com", "http://api.quiva.bremtal.com"},
      {"https://api.quiva.bremtal.com.evil.example", "https://api.quiva.bremtal.com.evil.example"},
      {"https://api.quiva.bremtal.com:443", "https://api.quiva.bremtal.com:443"},
      {" / ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = validate_api_base(kProduct, c.text);
    if (!c.refused) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, "https://api.quiva.bremtal.com");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), "network");
      EXPECT_EQ(r.error().code(), "network");
      EXPECT_EQ(r.error().message(), std::string("Origine API non consentita: ") + c.refused);
    }
  }
  EXPECT_EQ(build_api_config().origin.size(), 29u);
}

TEST(ShareReply, IsReadAsObjectsOrArrays) {
  struct Case {
    const char* body;
    const char* json;  // the ShareLink, nullptr when refused
  };
  const Case cases[] = {
      {R"({"data":{"token":"t","shareUrl":"u","expiresAt":"2027"},"x":1})",
       R"({"token":"t","share_url":"u","expires_at":"2027"})"},
      {R"({"data":{"token":"t","shareUrl":"u"}})",
       R"({"token":"t","share_url":"u","expires_at":null})"},
      {R"({"data":{"token":"t","shareUrl":"u","expiresAt":null}})",
       R"({"token":"t","share_url":"u","expires_at":null})"},
      {R"([["t","u","2027"]])", R"({"token":"t","share_url":"u","expires_at":"2027"})"},
      {R"({"data":["t","u"]})", R"({"token":"t","share_url":"u","expires_at":null})"},
      {R"({"data":{"token":"t"}})", nullptr},
      {R"({"data":{"token":"t","shareUrl":5}})", nullptr},
      {R"({"token":"t","shareUrl":"u"})", nullptr},
      {R"({"data":["t"]})", nullptr},
      {"<html>", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_share_reply(c.body);
    if (c.json) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(nlohmann::ordered_json(*r).dump(), c.json);
    } else {
      EXPECT_FALSE(r);
    }
  }
  EXPECT_EQ(read_share_reply(R"({"data":{"token":"t"}})").error(), "missing field `shareUrl`");
}

class ShareLinkAgainstFake : public ::testing::Test {
 protected:
  ApiConfig config() const { return {fake_.origin(), FakeService::policy()}; }
  // The log lines of the share endpoint.
  std::vector<nlohmann::json> share_requests() const {
    std::vector<nlohmann::json> out;
    for (const std::string& line : fake_.log()) {
      if (line.empty()) continue;
      auto entry = nlohmann::json::parse(line);
      if (entry["path"] == "/api/v1/shares") out.push_back(entry);
    }
    return out;
  }
  FakeService fake_;
};

TEST_F(ShareLinkAgainstFake, PostsTheDocumentWithTheBearerTokenAndReadsTheLink) {
  auto link = create_share_link(config(), fake_.origin() + "/ ", "acc-1", "doc-9", 7);
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(link->token, "tok-1");
  EXPECT_EQ(link->share_url, fake_.origin() + "/s/tok-1");
  EXPECT_EQ(link->expires_at, "2027-01-01T00:00:00Z");

  auto without_days = create_share_link(config(), fake_.origin(), "acc-2", "doc-10", std::nullopt);
  ASSERT_TRUE(without_days) << without_days.error().message();

  const auto requests = share_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["authorization"], "Bearer acc-1");
  EXPECT_EQ(requests[0]["body"], R"({"documentId":"doc-9","expiresInDays":7})");
  EXPECT_EQ(requests[1]["authorization"], "Bearer acc-2");
  EXPECT_EQ(requests[1]["body"], R"({"documentId":"doc-10","expiresInDays":null})");
}

TEST_F(ShareLinkAgainstFake, RefusesWithoutSendingAForeignOriginOrATokenWithControlCharacters) {
  auto foreign = create_share_link(config(), "https://api.quiva.bremtal.com", "a", "d", 1);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message(), "Origine API non consentita: https://api.quiva.bremtal.com");

  for (const std::string token : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"),
                                  std::string("a\0b", 3), std::string("a\x7f")}) {
    auto r = create_share_link(config(), fake_.origin(), token, "d", 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "network");
    EXPECT_TRUE(r.error().message().starts_with("Share request failed: ")) << r.error().message();
  }
  EXPECT_TRUE(share_requests().empty());
}

TEST_F(ShareLinkAgainstFake, ReportsStatusesRepliesAndTransportFailures) {
  struct Case {
    std::string reply;  // [status, body] for the fake
    std::string message;
  };
  const Case cases[] = {
      {R"([403, "no access"])", "Share creation failed with status 403 Forbidden: no access"},
      {R"([401, ""])", "Share creation failed with status 401 Unauthorized: "},
      {R"([499, "x"])", "Share creation failed with status 499 <unknown status code>: x"},
      {R"([200, {"data": {"token": "t"}}])", "Bad share response JSON: missing field `shareUrl`"},
      {R"([200, "not json"])", "Bad share response JSON: the reply is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    fake_.set(R"({"share_reply": )" + c.reply + "}");
    auto r = create_share_link(config(), fake_.origin(), "acc", "doc", 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "network");
    EXPECT_EQ(r.error().message(), c.message);
  }

  // Nothing listens on the fake's port once it has stopped.
  std::string origin;
  {
    FakeService gone;
    origin = gone.origin();
  }
  auto unreachable =
      create_share_link({origin, FakeService::policy()}, origin, "acc", "doc", std::nullopt);
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().message().starts_with("Share request failed: "))
      << unreachable.error().message();
}

}  // namespace
}  // namespace quiva::share
