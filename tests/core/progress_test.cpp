#include "core/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quiva {
namespace {

struct Sent {
  std::string event;
  std::string payload;  // serialised, so that the key order is part of the comparison
};

TEST(ProgressSink, NamesEachEventAndKeepsThePayloadsKeyOrder) {
  std::vector<Sent> sent;
  ProgressSink sink([&](const std::string& event, const nlohmann::ordered_json& payload) {
    sent.push_back({event, payload.dump()});
  });

  sink.report(OcrProgress{2, 5, "Pagina 2"});
  sink.report(CompareProgress{3, 20, "PDF A \u2014 pagina 3/10"});
  sink.report(BatchProgress{1, 3, "/home/me/b.pdf"});
  sink.report(BatchProgress{3, 3, ""});

  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].event, "ocr-progress");
  EXPECT_EQ(sent[0].payload, R"({"current_page":2,"total_pages":5,"status":"Pagina 2"})");
  EXPECT_EQ(sent[1].event, "compare-progress");
  EXPECT_EQ(sent[1].payload,
            "{\"current\":3,\"total\":20,\"remaining_secs\":0,\"phase\":\"PDF A \u2014 pagina "
            "3/10\"}");
  EXPECT_EQ(sent[2].event, "batch-progress");
  EXPECT_EQ(sent[2].payload, R"({"current":1,"total":3,"file":"/home/me/b.pdf"})");
  EXPECT_EQ(sent[3].payload, R"({"current":3,"total":3,"file":""})");
}

TEST(ProgressSink, AFailingOrMissingListenerNeverReachesTheBody) {
  int calls = 0;
  ProgressSink failing([&](const std::string&, const nlohmann::ordered_json&) {
    ++calls;
    throw std::runtime_error("window gone");
  });
  EXPECT_NO_THROW(failing.report(OcrProgress{1, 1, "x"}));
  EXPECT_NO_THROW(failing.report(BatchProgress{0, 1, "a.pdf"}));
  EXPECT_EQ(calls, 2);

  ProgressSink silent;
  EXPECT_NO_THROW(silent.report(CompareProgress{0, 1, "Apertura PDF A\u2026"}));
  ProgressSink empty{ProgressSink::Send()};
  EXPECT_NO_THROW(empty.report(CompareProgress{0, 1, "x"}));
}

}  // namespace
}  // namespace quiva
