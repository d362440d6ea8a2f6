#include "app/launch_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace quiva {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;

using Events = std::vector<std::pair<std::string, std::string>>;  // name, payload text

const std::string kEtcRefusal =
    "PDF error: Accesso negato: il percorso ricade in una zona protetta (/etc)";
const std::string kMissingParent = "PDF error: Directory di destinazione non esiste";

class LaunchArgsTest : public ::testing::Test {
 protected:
  LaunchArgsTest() {
    a_upper_ = dir_.touch("docs/a.PDF");
    b_ = dir_.touch("docs/b.pdf");
    missing_ = dir_.str("gone/c.pdf");
  }

  ScratchDir dir_;
  std::string a_upper_, b_, missing_;
};

TEST(PdfArgument, Rule) {
  struct Case {
    const char* arg;
    bool candidate;
  };
  const Case cases[] = {
      {"a.pdf", true},         {"a.PDF", true},   {"b.Pdf", true},
      {"/x/y.pDf", true},      {".pdf", true},    {"-x.pdf", false},
      {"--open=a.pdf", false}, {"a.pdf ", false}, {"a.pdf.bak", false},
      {"pdf", false},          {"", false},       {"\xff.pdf", false},
      {"ÀÉ.PDF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(is_pdf_argument(c.arg), c.candidate);
  }
}

TEST_F(LaunchArgsTest, StartupScanKeepsTheFirstCandidateOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::optional<std::string> pending;
    std::vector<std::string> log;
  };
  const std::string warn = "warning quiva::deeplink rejected pdf argv at startup: ";
  const Case cases[] = {
      {"a flag before a PDF in capitals", {"quiva", "--verbose", a_upper_}, a_upper_, {}},
      {"an argument beginning with - is no candidate", {"quiva", "-x.pdf", b_}, b_, {}},
      {"a refused first candidate stops the scan",
       {"quiva", "/etc/x.pdf", b_},
       std::nullopt,
       {warn + kEtcRefusal}},
      {"a PDF in a missing folder", {"quiva", missing_, b_}, std::nullopt, {warn + kMissingParent}},
      {"no PDF argument", {"quiva", "notes.txt", "--flag"}, std::nullopt, {}},
      {"no arguments", {"quiva"}, std::nullopt, {}},
      {"an empty command line", {}, std::nullopt, {}},
      {"the program path is not looked at", {b_}, std::nullopt, {}},
      {"the path is kept in its checked form", {"quiva", dir_.str("docs/./b.pdf")}, b_, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log("quiva::deeplink");
    PendingFile pending;
    scan_startup_args(c.argv, pending);
    EXPECT_EQ(pending.peek(), c.pending);
    EXPECT_EQ(pending.peek(), c.pending) << "a look leaves the path for the page";
    EXPECT_EQ(take_pending_path(pending), c.pending);
    EXPECT_EQ(take_pending_path(pending), std::nullopt) << "taken once only";
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(LaunchArgsTest, SecondInstanceSendsLinksAndFilesAndFocuses) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Events events;
    std::vector<std::string> log;
  };
  auto str = [](const std::string& s) { return nlohmann::ordered_json(s).dump(); };
  const std::string warn = "warning quiva::deeplink rejected pdf argv: ";
  const Case cases[] = {
      {"a sign-in link",
       {"quiva", "quiva://auth/callback?code=1&state=2"},
       {{"deep-link", str("quiva://auth/callback?code=1&state=2")}},
       {}},
      {"the bare scheme is a link", {"quiva", "quiva://"}, {{"deep-link", "\"quiva://\""}}, {}},
      {"the scheme compares byte for byte", {"quiva", "QUIVA://auth/callback"}, {}, {}},
      {"only the first link",
       {"quiva", "quiva://x", "quiva://y"},
       {{"deep-link", "\"quiva://x\""}},
       {}},
      {"a link and a PDF",
       {"quiva", b_, "quiva://share/t"},
       {{"deep-link", "\"quiva://share/t\""}, {"open-file", str(b_)}},
       {}},
      {"only the first PDF", {"quiva", a_upper_, b_}, {{"open-file", str(a_upper_)}}, {}},
      {"the program path counts", {b_}, {{"open-file", str(b_)}}, {}},
      {"a PDF in a missing folder", {"quiva", missing_, b_}, {}, {warn + kMissingParent}},
      {"a protected PDF", {"quiva", "/etc/x.pdf"}, {}, {warn + kEtcRefusal}},
      {"an argument beginning with -", {"quiva", "-a.pdf"}, {}, {}},
      {"nothing to hand over", {"quiva", "--new-window"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log("quiva::deeplink");
    Events sent;
    int focused = 0;
    on_second_instance(
        c.args,
        [&](const std::string& name, const nlohmann::ordered_json& payload) {
          ASSERT_TRUE(payload.is_string());
          sent.emplace_back(name, payload.dump());
        },
        [&] { ++focused; });
    EXPECT_EQ(sent, c.events);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(LaunchArgsTest, SecondInstanceIgnoresFailuresToSend) {
  int attempts = 0;
  int focused = 0;
  on_second_instance(
      {"quiva", "quiva://x", b_},
      [&](const std::string&, const nlohmann::ordered_json&) {
        ++attempts;
        throw std::runtime_error("window gone");
      },
      [&] { ++focused; });
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(focused, 1);
}

TEST(RelayDeepLink, SendsTheOneLink) {
  struct Case {
    const char* name;
    nlohmann::json payload;
    Events events;
  };
  const Case cases[] = {
      {"a share link",
       nlohmann::json::array({"quiva://share/abc"}),
       {{"deep-link", "\"quiva://share/abc\""}}},
      {"the first of several",
       nlohmann::json::array({"quiva://a", "quiva://b"}),
       {{"deep-link", "\"quiva://a\""}}},
      {"an empty list", nlohmann::json::array(), {}},
      {"not a list", "quiva://a", {}},
      {"not a text", nlohmann::json::array({5}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events sent;
    relay_deep_link(c.payload, [&](const std::string& name, const nlohmann::ordered_json& payload) {
      sent.emplace_back(name, payload.dump());
    });
    EXPECT_EQ(sent, c.events);
  }
}

}  // namespace
}  // namespace quiva
