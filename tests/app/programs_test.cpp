// The built programs, run as a user or a test script would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "support/pdf_builder.h"
#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

using testing_support::quote;
using testing_support::run_shell;
using testing_support::RunResult;

// Runs a program of the build with the given arguments and environment changes.
RunResult invoke(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) {
  return testing_support::run_program((fs::path(QUIVA_BIN_DIR) / "quiva-invoke").string(), args,
                                      {.env = env});
}

std::string line(const nlohmann::ordered_json& value) { return value.dump() + "\n"; }

TEST(QuivaInvoke, ListsPdfFilesAsFindSeesThem) {
  ScratchDir dir;
  for (const char* f : {"b.pdf", "A.pdf", "c.PDF", "notes.txt", "sub/x.pdf", "d.pdf.bak"}) {
    dir.touch(f);
  }
  fs::create_directory(dir.path() / "folder.pdf");

  const RunResult run = invoke({"list_pdf_files", nlohmann::json{{"dirPath", dir.str()}}.dump()});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const auto value = nlohmann::ordered_json::parse(run.output);
  ASSERT_TRUE(value.is_array());

  std::vector<std::string> names;
  for (const auto& entry : value) {
    EXPECT_EQ(entry.dump().find(R"({"name":)"), 0u) << "fields in order name, path, is_dir";
    EXPECT_EQ(entry["path"], dir.str() + "/" + entry["name"].get<std::string>());
    EXPECT_EQ(entry["is_dir"], false);
    names.push_back(entry["name"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.pdf", "b.pdf", "c.PDF"}));

  // The same set as find's, in the order of the lower-cased names.
  std::string command =
      "find -L " + quote(dir.str()) + " -maxdepth 1 -type f -iname '*.pdf' -printf '%f\\n'";
  const RunResult find = run_shell(command);
  ASSERT_TRUE(find.ok()) << find.errors;
  std::vector<std::string> by_find = find.lines;
  auto lower = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  std::stable_sort(by_find.begin(), by_find.end(),
                   [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
  EXPECT_EQ(names, by_find);
}

TEST(QuivaInvoke, AnswersAndExitCodes) {
  ScratchDir home;
  const std::map<std::string, std::string> env = {{"HOME", home.str()}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  const std::string denied = "Accesso negato: il percorso ricade in una zona protetta (";
  auto refusal = [&](const std::string& label) {
    return line(
        nlohmann::json{{"kind", "pdf"}, {"code", "pdf"}, {"message", denied + label + ")"}});
  };
  const Case cases[] = {
      {"the home folder", {"get_home_dir"}, 0, line(home.str())},
      {"nothing pending", {"take_pending_file"}, 0, "null\n"},
      {"an unknown name", {"nope"}, 1, line("Command nope not found")},
      {"a name in another case", {"Get_Home_Dir"}, 1, line("Command Get_Home_Dir not found")},
      {"a missing key",
       {"list_pdf_files", "{}"},
       1,
       line("invalid args `dirPath` for command `list_pdf_files`: command list_pdf_files missing "
            "required key dirPath")},
      {"/etc", {"list_pdf_files", R"({"dirPath":"/etc"})"}, 1, refusal("/etc")},
      {"/usr/share", {"list_pdf_files", R"({"dirPath":"/usr/share"})"}, 1, refusal("/usr")},
      {"~/.ssh",
       {"list_pdf_files", nlohmann::json{{"dirPath", home.str(".ssh")}}.dump()},
       1,
       refusal(home.str(".ssh"))},
      {"a missing folder",
       {"list_pdf_files", nlohmann::json{{"dirPath", home.str("missing")}}.dump()},
       0,
       "[]\n"},
      {"with a resource folder", {"--resource-dir", home.str(), "take_pending_file"}, 0, "null\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = invoke(c.args, env);
    EXPECT_EQ(run.status, c.exit_code) << run.errors;
    EXPECT_EQ(run.output, c.out);
  }
}

TEST(QuivaInvoke, WrongTypeIsRefusedWithTheConverterMessage) {
  const RunResult run = invoke({"list_pdf_files", R"({"dirPath":5})"});
  EXPECT_EQ(run.status, 1);
  const auto value = nlohmann::json::parse(run.output);
  ASSERT_TRUE(value.is_string()) << run.output;
  EXPECT_TRUE(value.get<std::string>().starts_with(
      "invalid args `dirPath` for command `list_pdf_files`: invalid type"))
      << run.output;
}

// The front end's test compares this list with its typed wrappers.
TEST(QuivaInvoke, ListsEveryCommandOfTheTableSorted) {
  const RunResult run = invoke({"--list-commands"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  std::vector<std::string> listed;
  std::istringstream lines(run.output);
  for (std::string name; std::getline(lines, name);) listed.push_back(name);
  EXPECT_TRUE(run.output.empty() || run.output.back() == '\n');

  std::vector<std::string> table;
  for (const Command& command : command_table()) table.emplace_back(command.name);
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
  EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "take_pending_file"), listed.end());

  const RunResult help = invoke({"--help"});
  EXPECT_NE(help.output.find("--list-commands"), std::string::npos) << help.output;
}

// render_page's options nested `depth` levels (the arguments' object is one more), as text.
std::string render_args_nested(std::size_t depth) {
  return R"({"path": "/nonexistent/a.pdf", "pageIndex": 0, "options": )" + std::string(depth, '[') +
         std::string(depth, ']') + "}";
}

// A message nested past the limit is refused whole, before a value is built; one at the limit
// reaches the command, whose reader refuses the options. Standard input carries the arguments
// ("-"): 100,000 levels do not fit in one command-line argument.
TEST(QuivaInvoke, DeeplyNestedArgumentsAreRejectedNotFatal) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::size_t options_depth;
    std::string out;
  };
  const Case cases[] = {
      {"100,000 levels", 100000, line("Messaggio rifiutato: JSON annidato oltre 64 livelli")},
      {"one past the limit", 64, line("Messaggio rifiutato: JSON annidato oltre 64 livelli")},
      {"at the limit", 63,
       line("invalid args `options` for command `render_page`: invalid type: sequence, "
            "expected struct RenderOptions")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir / "args.json";
    testing_support::write_file(input, render_args_nested(c.options_depth));
    const RunResult run = run_shell(quote((fs::path(QUIVA_BIN_DIR) / "quiva-invoke").string()) +
                                    " render_page - <" + quote(input));
    EXPECT_EQ(run.status, 1) << "a rejection, not a crash: " << run.errors;
    EXPECT_EQ(run.output, c.out);
  }
}

// The file names of every library a run loaded, at its start or later by dlopen, as the dynamic
// linker reports them (LD_DEBUG=files writes them to the standard error).
std::set<std::string> libraries_loaded(const std::vector<std::string>& args,
                                       std::map<std::string, std::string> env) {
  env["LD_DEBUG"] = "files";
  const RunResult run = invoke(args, env);
  std::set<std::string> names;
  std::istringstream lines(run.errors);
  for (std::string text; std::getline(lines, text);) {
    const auto at = text.find("file=");
    if (at == std::string::npos) continue;
    const std::string file = text.substr(at + 5, text.find(' ', at) - at - 5);
    names.insert(fs::path(file).filename().string());
  }
  return names;
}

bool has_library(const std::set<std::string>& names, const std::string& stem) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return n.rfind(stem + ".so", 0) == 0; });
}

TEST(QuivaInvoke, ACommandLoadsOnlyTheLibrariesItUses) {
  ScratchDir dir;
  const std::string input = dir.write("in.pdf", testing_support::simple_pdf(2));
  // Nothing answers on these, so the calls fail at once, after loading what they use.
  const std::map<std::string, std::string> env = {
      {"HOME", dir.str()},
      {"CUPS_SERVER", dir.str("no-print-server.sock")},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str("no-session-bus")}};
  const std::vector<std::string> optional = {"libcups", "libcurl", "libsecret-1", "libpdfium"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> loaded;  // of `optional`; the others must stay out
  };
  const Case cases[] = {
      {"a watermark, pure file work",
       {"add_watermark", nlohmann::json{{"path", input},
                                        {"outputPath", dir.str("out.pdf")},
                                        {"watermarkText", "BOZZA"},
                                        {"fontSize", 48},
                                        {"opacity", 0.3},
                                        {"rotation", 45},
                                        {"color", "#808080"},
                                        {"position", "center"}}
                             .dump()},
       {}},
      {"the page text, through the engine",
       {"extract_page_text", nlohmann::json{{"path", input}, {"pageIndex", 0}}.dump()},
       {"libpdfium"}},
      {"the printers", {"list_printers", "{}"}, {"libcups"}},
      {"the access token, from the keyring", {"get_access_token", "{}"}, {"libsecret-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::string> names = libraries_loaded(c.args, env);
    ASSERT_TRUE(has_library(names, "libc")) << "the linker's report was read";
    for (const std::string& stem : optional) {
      const bool wanted = std::find(c.loaded.begin(), c.loaded.end(), stem) != c.loaded.end();
      EXPECT_EQ(has_library(names, stem), wanted) << stem;
    }
  }
  EXPECT_TRUE(fs::exists(dir.path() / "out.pdf")) << "the watermark was written";
}

TEST(QuivaInvoke, UsageErrorsExitTwoAndPrintNothingOnStdout) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--resource-dir"},
      {"--resource-dir", "/tmp"},
      {"get_home_dir", "not json"},
      {"get_home_dir", "[1,2]"},
      {"get_home_dir", "{}", "extra"},
      {"--list-commands", "extra"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult run = invoke(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("usage: quiva-invoke"), std::string::npos) << run.errors;
  }
}

}  // namespace
}  // namespace quiva
