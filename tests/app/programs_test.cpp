// The built programs, run as a user or a test script would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a program of the build with the given arguments; `env` is a prefix of VAR=value words,
// `input` the file read as standard input (none: /dev/null).
Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& env = "", const std::string& input = "/dev/null") {
  static const ScratchDir out_dir;
  static int counter = 0;
  const auto out = out_dir.path() / ("out" + std::to_string(counter));
  const auto err = out_dir.path() / ("err" + std::to_string(counter++));
  std::string command = env.empty() ? "" : "env " + env + " ";
  command += quote((fs::path(QUIVA_BIN_DIR) / program).string());
  for (const auto& a : args) command += " " + quote(a);
  command += " <" + quote(input) + " >" + quote(out.string()) + " 2>" + quote(err.string());
  const int status = std::system(command.c_str());
  Outcome run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

Outcome invoke(const std::vector<std::string>& args, const std::string& env = "",
               const std::string& input = "/dev/null") {
  return run_program("quiva-invoke", args, env, input);
}

std::string line(const nlohmann::ordered_json& value) { return value.dump() + "\n"; }

TEST(QuivaInvoke, ListsPdfFilesAsFindSeesThem) {
  ScratchDir dir;
  for (const char* f : {"b.pdf", "A.pdf", "c.PDF", "notes.txt", "sub/x.pdf", "d.pdf.bak"}) {
    dir.touch(f);
  }
  fs::create_directory(dir.path() / "folder.pdf");

  const Outcome run = invoke({"list_pdf_files", nlohmann::json{{"dirPath", dir.str()}}.dump()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const auto value = nlohmann::ordered_json::parse(run.out);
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
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> by_find;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string name(buffer);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    by_find.push_back(name);
  }
  ::pclose(pipe);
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
  const std::string env = "HOME=" + quote(home.str());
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
    const Outcome run = invoke(c.args, env);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(QuivaInvoke, WrongTypeIsRefusedWithTheConverterMessage) {
  const Outcome run = invoke({"list_pdf_files", R"({"dirPath":5})"});
  EXPECT_EQ(run.exit_code, 1);
  const auto value = nlohmann::json::parse(run.out);
  ASSERT_TRUE(value.is_string()) << run.out;
  EXPECT_TRUE(value.get<std::string>().starts_with(
      "invalid args `dirPath` for command `list_pdf_files`: invalid type"))
      << run.out;
}

// The front end's test compares this list with its typed wrappers.
TEST(QuivaInvoke, ListsEveryCommandOfTheTableSorted) {
  const Outcome run = invoke({"--list-commands"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> listed;
  std::istringstream lines(run.out);
  for (std::string name; std::getline(lines, name);) listed.push_back(name);
  EXPECT_TRUE(run.out.empty() || run.out.back() == '\n');

  std::vector<std::string> table;
  for (const Command& command : command_table()) table.emplace_back(command.name);
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
  EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "take_pending_file"), listed.end());

  const Outcome help = invoke({"--help"});
  EXPECT_NE(help.out.find("--list-commands"), std::string::npos) << help.out;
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
    testing_support::write_text(input, render_args_nested(c.options_depth));
    const Outcome run = invoke({"render_page", "-"}, "", input);
    EXPECT_EQ(run.exit_code, 1) << "a rejection, not a crash: " << run.err;
    EXPECT_EQ(run.out, c.out);
  }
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
    const Outcome run = invoke(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: quiva-invoke"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace quiva
