// The rows of create_share_link and extract_document_pages through the real dispatcher: the
// arguments as the front end sends them, and the replies and refusals it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "core/json_message.h"
#include "services/share_link.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using namespace std::chrono_literals;

class ShareAndPagesRows : public ::testing::Test {
 protected:
  // The reply of `command` to the arguments' JSON text: resolved or not, and its JSON.
  std::pair<bool, std::string> call(const std::string& command, const std::string& args) {
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    dispatcher_.invoke(command, parse_json_message(args),
                       [&answered](bool resolved, const std::string& json) {
                         answered.set_value({resolved, json});
                       });
    if (answer.wait_for(60s) != std::future_status::ready) return {false, "no answer"};
    return answer.get();
  }
  ManagedStates states_;
  HeadlessDesktop desktop_;
  Dispatcher dispatcher_{
      AppContext{[](const std::string&, const nlohmann::ordered_json&) {}, states_, "", desktop_},
      command_table(), 1};
  testing_support::ScratchDir dir_;
};

TEST_F(ShareAndPagesRows, ExtractDocumentPagesReadsItsRequestRecord) {
  const std::string path = dir_ / "two.pdf";
  testing_support::write_file(
      path,
      testing_support::build_pdf({.pages = {{.content = "BT /F1 20 Tf 72 700 Td (Uno) Tj ET"},
                                            {.content = "BT /F1 20 Tf 72 700 Td (Due) Tj ET"}}}));
  const nlohmann::json quoted = path;
  struct Case {
    std::string args;
    bool resolved;
    std::string json;
  };
  const Case cases[] = {
      {R"({"request":{"path":)" + quoted.dump() + R"(,"page_from":1}})", true,
       R"([{"page_index":1,"text":"Due","char_count":3}])"},
      {R"({"request":[)" + quoted.dump() + R"(,null,1]})", true,
       R"([{"page_index":0,"text":"Uno","char_count":3}])"},
      {R"({"request":{"path":)" + quoted.dump() + R"(,"page_from":3,"page_to":1}})", true, "[]"},
      {R"({"request":{"path":)" + quoted.dump() + R"(,"page_to":1,"page_to":2}})", false,
       R"("invalid args `request` for command `extract_document_pages`: duplicate field `page_to`")"},
      {R"({"request":{"path":)" + quoted.dump() + R"(,"page_from":"1"}})", false,
       R"("invalid args `request` for command `extract_document_pages`: invalid type: string \"1\", expected u32")"},
      {R"({"request":{"page_from":1}})", false,
       R"("invalid args `request` for command `extract_document_pages`: missing field `path`")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto [resolved, json] = call("extract_document_pages", c.args);
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(json, c.json);
  }
}

TEST_F(ShareAndPagesRows, CreateShareLinkAsksOnlyTheProductOrigin) {
  const std::string origin = share::build_api_config().origin;
  const auto args = [&](const std::string& api_base, const std::string& rest) {
    return R"({"apiBase":)" + nlohmann::json(api_base).dump() + "," + rest + "}";
  };
  const auto network = [](const std::string& message) {
    return R"({"code":"network","kind":"network","message":)" + nlohmann::json(message).dump() +
           "}";
  };
  struct Case {
    std::string args;
    std::string json;
  };
  const Case cases[] = {
      {args("https://example.com", R"("accessToken":"a","documentId":"d")"),
       network("Origine API non consentita: https://example.com")},
      {args(origin + "/api", R"("accessToken":"a","documentId":"d","expiresInDays":null)"),
       network("Origine API non consentita: " + origin + "/api")},
      {args(origin, R"("accessToken":"a\r\nX: y","documentId":"d")"),
       network("Share request failed: il token di accesso contiene caratteri di controllo")},
      {args(origin, R"("accessToken":"a","documentId":"d","expiresInDays":-1)"),
       R"("invalid args `expiresInDays` for command `create_share_link`: invalid value: integer `-1`, expected u32")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto [resolved, json] = call("create_share_link", c.args);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(json, c.json);
  }
}

}  // namespace
}  // namespace quiva
