// The language check, the reading of the OCR helper's lines and the engine check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/ocr/ocr.h"
#include "support/test_files.h"
#include "support/test_support.h"

namespace quiva {
namespace {

using ordered_json = nlohmann::ordered_json;

TEST(OcrLanguage, AcceptsTesseractCodesAndQuotesARefusalAsReceived) {
  for (const auto& [given, accepted] : std::vector<std::pair<std::string, std::string>>{
           {" eng ", "eng"}, {"chi_sim", "chi_sim"}, {"ita+eng", "ita+eng"}}) {
    auto r = validate_ocr_language(given);
    ASSERT_TRUE(r) << given;
    EXPECT_EQ(*r, accepted);
  }
  for (const std::string& given :
       std::vector<std::string>{"EN", "en", "eng+", "+eng", "eng++ita", "engl1sh", "", "   ",
                                "abcdefghi", std::string(65, 'a')}) {
    auto r = validate_ocr_language(given);
    ASSERT_FALSE(r) << given;
    EXPECT_EQ(r.error().message(), "Lingua OCR non valida: " + given);
  }
}

struct Seen {
  std::vector<ordered_json> events;
  ProgressSink sink() {
    return ProgressSink([this](const std::string& name, const ordered_json& payload) {
      EXPECT_EQ(name, "ocr-progress");
      events.push_back(payload);
    });
  }
};

TEST(OcrLine, ProgressErrorsAndSuccessAsTheProtocolSays) {
  struct Case {
    std::string line;
    std::vector<ordered_json> events;
    std::optional<std::string> error;
    std::optional<std::pair<std::uint64_t, std::string>> success;
  };
  const ordered_json step = {{"current_page", 2}, {"total_pages", 5}, {"status", "x"}};
  const std::vector<Case> cases = {
      {"plain text", {}, {}, {}},
      {"", {}, {}, {}},
      {"{not json", {}, {}, {}},
      {"\xff{\"error\":\"x\"}", {}, {}, {}},
      {R"({"progress":{"current_page":2,"total_pages":5,"status":"x"}})", {step}, {}, {}},
      {R"(  {"progress":{"current_page":-1,"total_pages":2.5}}  )",
       {{{"current_page", 0}, {"total_pages", 0}, {"status", ""}}},
       {},
       {}},
      {R"({"progress":{"current_page":"2","total_pages":5,"status":"x"},"error":"boom"})",
       {{{"current_page", 0}, {"total_pages", 5}, {"status", "x"}}},
       "boom",
       {}},
      {R"({"error":3})", {}, {}, {}},
      {R"({"success":"true","pages_processed":3})", {}, {}, {}},
      {R"({"success":1})", {}, {}, {}},
      {R"({"success":true,"pages_processed":3})", {}, {}, std::make_pair(3u, "/out.pdf")},
      {R"({"success":true,"pages_processed":4,"output_path":"/x.pdf"})",
       {},
       {},
       std::make_pair(4u, "/x.pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Seen seen;
    const OcrLine read = read_ocr_line(c.line, "/out.pdf", seen.sink());
    EXPECT_EQ(seen.events, c.events);
    EXPECT_EQ(read.error, c.error);
    ASSERT_EQ(read.success.has_value(), c.success.has_value());
    if (c.success) {
      EXPECT_EQ(read.success->pages_processed, c.success->first);
      EXPECT_EQ(read.success->output_path, c.success->second);
    }
  }
}

TEST(OcrCheck, RepliesTheFirstLineOfTesseractsVersion) {
  const auto run = testing_support::run_program("tesseract", {"--version"});
  if (run.status == 127) GTEST_SKIP() << "tesseract is not installed";
  ASSERT_FALSE(run.lines.empty());
  auto reply = ocr_check_tesseract();
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(*reply, run.lines.front());
}

TEST(OcrCheck, WithoutTesseractTheAdviceNamesThePackage) {
  testing_support::ScratchDir empty;
  std::optional<Result<std::string>> reply;
  {
    const testing_support::EnvOverride path("PATH", empty.path().string());
    reply = ocr_check_tesseract();
  }
  ASSERT_TRUE(reply);
  auto& r = *reply;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_NE(r.error().message().find("installare il pacchetto tesseract-ocr"), std::string::npos);
}

}  // namespace
}  // namespace quiva
