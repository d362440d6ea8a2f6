// The rows of the command table: which reader each parameter type gets, the order in which
// arguments are read, the refusal texts, the answers of the body's outcomes and the context
// parameter. A row whose key count differs from its body's arguments, or with an empty or
// repeated key or an empty name, or whose body has a parameter without a reader, does not
// compile; those checks need no test here.
#include "app/command_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "app/record_readers.h"

namespace quiva {
namespace {

using enum CommandKind;
using namespace std::chrono_literals;

// Gives its one argument back, so that the answer shows what the reader produced.
template <typename T>
Result<T> echo(T value) {
  return value;
}

Result<std::string> echo_view(std::string_view value) { return std::string(value); }

Result<nlohmann::json> echo_json(const nlohmann::json& value) { return value; }

Result<float> echo_scale(const RenderOptions& options) { return options.scale; }

// Keys read in the order zeta, alpha, mid: not the order of the JSON object's keys.
Result<std::string> three(std::uint32_t zeta, const std::string& alpha, bool mid) {
  return std::to_string(zeta) + alpha + (mid ? "+" : "-");
}

// Nothing, a value, or an error, as `what` says.
Result<std::optional<std::string>> maybe(std::string_view what) {
  if (what == "none") return std::nullopt;
  if (what == "fail") return fail(pdf_error("pdf", "Nessuna pagina indicata"));
  return std::optional<std::string>(std::string(what));
}

Result<void> done(bool ok) {
  if (!ok) return fail(pdf_error("last_page", "Impossibile eliminare l'unica pagina"));
  return {};
}

Result<std::string> in_context(AppContext& context, const std::string& name) {
  return context.resource_dir + "/" + name;
}

std::optional<std::string> pending(AppContext& context) {
  return take_pending_path(context.states.pending_file);
}

constexpr auto kRows = std::to_array<Command>({
    row<&echo<std::string>>("string", Async, "v"),
    row<&echo_view>("string_view", Async, "v"),
    row<&echo<std::optional<std::string>>>("optional_string", Async, "v"),
    row<&echo<bool>>("bool", Async, "v"),
    row<&echo<std::optional<bool>>>("optional_bool", Async, "v"),
    row<&echo<std::uint16_t>>("u16", Async, "v"),
    row<&echo<std::uint32_t>>("u32", Async, "v"),
    row<&echo<std::optional<std::uint32_t>>>("optional_u32", Async, "v"),
    row<&echo<std::int32_t>>("i32", Async, "v"),
    row<&echo<std::optional<std::int32_t>>>("optional_i32", Async, "v"),
    row<&echo<std::uint64_t>>("u64", Async, "v"),
    row<&echo<std::int64_t>>("i64", Async, "v"),
    row<&echo<double>>("f64", Async, "v"),
    row<&echo<std::optional<double>>>("optional_f64", Async, "v"),
    row<&echo<float>>("f32", Async, "v"),
    row<&echo<std::optional<float>>>("optional_f32", Async, "v"),
    row<&echo<std::vector<std::string>>>("string_list", Async, "v"),
    row<&echo<std::vector<std::uint32_t>>>("u32_list", Async, "v"),
    row<&echo<std::optional<std::vector<std::uint32_t>>>>("optional_u32_list", Async, "v"),
    row<&echo_json>("json", Async, "v"),
    row<&echo<std::optional<nlohmann::json>>>("optional_json", Async, "v"),
    row<&echo_scale>("render_options", Async, "v"),
    row<&three>("three", Async, "zeta", "alpha", "mid"),
    row<&maybe>("maybe", Async, "what"),
    row<&done>("done", Async, "ok"),
    row<&in_context>("in_context", Sync, "name"),
    row<&pending>("pending", Sync),
});

static_assert(names_are_unique(kRows));
static_assert(!names_are_unique(std::to_array<Command>({
    row<&pending>("pending", Sync),
    row<&pending>("pending", Async),
})));

class CommandRowTest : public ::testing::Test {
 protected:
  // Runs the row's handler on the calling thread.
  Answer call(std::string_view name, const nlohmann::json& args) {
    const auto row =
        std::find_if(kRows.begin(), kRows.end(), [&](const Command& c) { return c.name == name; });
    EXPECT_NE(row, kRows.end()) << name;
    if (row == kRows.end()) return {};
    const Args reader(std::string(name), args);
    return row->handler(context_, reader, row->keys());
  }

  ManagedStates states_;
  HeadlessDesktop desktop_;
  AppContext context_{[](const std::string&, const nlohmann::ordered_json&) {}, states_, "/res",
                      desktop_};
};

struct Case {
  const char* command;
  nlohmann::json args;
  bool resolved;
  std::string json;  // the answer's JSON text
};

std::string refusal(std::string_view text) { return nlohmann::json(text).dump(); }

void check(const Case& c, const Answer& a) {
  SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
  EXPECT_EQ(a.resolved, c.resolved);
  EXPECT_EQ(a.value.dump(), c.json);
}

// Each case tells the reader apart from its neighbours: a u16 refuses what a u32 takes, a
// required reader refuses the null an optional one takes, and so on.
TEST_F(CommandRowTest, EachParameterTypeGetsItsOwnReader) {
  const Case cases[] = {
      {"string", {{"v", "a"}}, true, R"("a")"},
      {"string",
       {{"v", 5}},
       false,
       refusal("invalid args `v` for command `string`: invalid type: integer `5`, expected a "
               "string")},
      {"string_view", {{"v", "caf\u00e9"}}, true, "\"caf\u00e9\""},
      {"string_view",
       {{"v", nullptr}},
       false,
       refusal("invalid args `v` for command `string_view`: invalid type: null, expected a "
               "string")},
      {"optional_string", nlohmann::json::object(), true, "null"},
      {"optional_string", {{"v", nullptr}}, true, "null"},
      {"optional_string", {{"v", "b"}}, true, R"("b")"},
      {"optional_string",
       {{"v", true}},
       false,
       refusal("invalid args `v` for command `optional_string`: invalid type: boolean `true`, "
               "expected a string")},
      {"bool", {{"v", false}}, true, "false"},
      {"bool",
       {{"v", 0}},
       false,
       refusal("invalid args `v` for command `bool`: invalid type: integer `0`, expected a "
               "boolean")},
      {"optional_bool", {{"v", nullptr}}, true, "null"},
      {"optional_bool", {{"v", true}}, true, "true"},
      {"u16", {{"v", 65535}}, true, "65535"},
      {"u16",
       {{"v", 65536}},
       false,
       refusal("invalid args `v` for command `u16`: invalid value: integer `65536`, expected u16")},
      {"u32", {{"v", 65536}}, true, "65536"},
      {"u32",
       {{"v", 4294967296}},
       false,
       refusal("invalid args `v` for command `u32`: invalid value: integer `4294967296`, "
               "expected u32")},
      {"u32",
       {{"v", -1}},
       false,
       refusal("invalid args `v` for command `u32`: invalid value: integer `-1`, expected u32")},
      {"u32",
       {{"v", 1.5}},
       false,
       refusal("invalid args `v` for command `u32`: invalid type: floating point `1.5`, "
               "expected u32")},
      {"optional_u32", nlohmann::json::object(), true, "null"},
      {"optional_u32", {{"v", 7}}, true, "7"},
      {"optional_u32",
       {{"v", -1}},
       false,
       refusal("invalid args `v` for command `optional_u32`: invalid value: integer `-1`, "
               "expected u32")},
      {"i32", {{"v", -1}}, true, "-1"},
      {"i32",
       {{"v", 2147483648}},
       false,
       refusal("invalid args `v` for command `i32`: invalid value: integer `2147483648`, "
               "expected i32")},
      {"optional_i32", {{"v", -2}}, true, "-2"},
      {"optional_i32", {{"v", nullptr}}, true, "null"},
      {"u64", {{"v", 4294967296}}, true, "4294967296"},
      {"u64",
       {{"v", -1}},
       false,
       refusal("invalid args `v` for command `u64`: invalid value: integer `-1`, expected u64")},
      {"i64", {{"v", -4294967296}}, true, "-4294967296"},
      {"f64", {{"v", 1e39}}, true, "1e+39"},
      {"f64", {{"v", 2}}, true, "2.0"},
      {"optional_f64", {{"v", nullptr}}, true, "null"},
      {"optional_f64", {{"v", 0.5}}, true, "0.5"},
      {"f32", {{"v", 0.5}}, true, "0.5"},
      {"f32",
       {{"v", 1e39}},
       false,
       refusal("invalid args `v` for command `f32`: invalid value: floating point "
               "`1000000000000000000000000000000000000000.0`, expected f32")},
      {"f32",
       {{"v", "1"}},
       false,
       refusal("invalid args `v` for command `f32`: invalid type: string \"1\", expected f32")},
      {"optional_f32", nlohmann::json::object(), true, "null"},
      {"optional_f32", {{"v", 0.25}}, true, "0.25"},
      {"string_list", {{"v", {"a", "b"}}}, true, R"(["a","b"])"},
      {"string_list",
       {{"v", {"a", 1}}},
       false,
       refusal("invalid args `v` for command `string_list`: invalid type: integer `1`, expected "
               "a string")},
      {"string_list",
       {{"v", "a"}},
       false,
       refusal("invalid args `v` for command `string_list`: invalid type: string \"a\", "
               "expected a sequence")},
      {"u32_list", {{"v", {0, 3}}}, true, "[0,3]"},
      {"u32_list",
       {{"v", {0, -1}}},
       false,
       refusal("invalid args `v` for command `u32_list`: invalid value: integer `-1`, expected "
               "u32")},
      {"optional_u32_list", {{"v", nullptr}}, true, "null"},
      {"optional_u32_list", {{"v", {2}}}, true, "[2]"},
      {"json", {{"v", {{"a", {1, nullptr}}}}}, true, R"({"a":[1,null]})"},
      {"json", {{"v", nullptr}}, true, "null"},
      {"json", nlohmann::json::object(), false,
       refusal("invalid args `v` for command `json`: command json missing required key v")},
      {"optional_json", nlohmann::json::object(), true, "null"},
      {"optional_json", {{"v", {1}}}, true, "[1]"},
      {"render_options", {{"v", {{"scale", 2}, {"rotation", 90}}}}, true, "2.0"},
      {"render_options",
       {{"v", nlohmann::json::object()}},
       false,
       refusal("invalid args `v` for command `render_options`: missing field `scale`")},
      {"render_options", nlohmann::json::object(), false,
       refusal("invalid args `v` for command `render_options`: command render_options missing "
               "required key v")},
  };
  for (const Case& c : cases) check(c, call(c.command, c.args));
}

TEST_F(CommandRowTest, ReadsInKeyOrderAndTheFirstRefusalWins) {
  const Case cases[] = {
      {"three", nlohmann::json::object(), false,
       refusal("invalid args `zeta` for command `three`: command three missing required key "
               "zeta")},
      // Every key is wrong: the first key of the row is named, not the first of the object.
      {"three",
       {{"alpha", 1}, {"mid", 1}, {"zeta", "1"}},
       false,
       refusal("invalid args `zeta` for command `three`: invalid type: string \"1\", expected "
               "u32")},
      {"three",
       {{"zeta", 1}, {"mid", 1}},
       false,
       refusal("invalid args `alpha` for command `three`: command three missing required key "
               "alpha")},
      {"three",
       {{"zeta", 1}, {"alpha", "a"}, {"mid", nullptr}},
       false,
       refusal("invalid args `mid` for command `three`: invalid type: null, expected a "
               "boolean")},
      // Keys the row does not name are ignored.
      {"three", {{"zeta", 1}, {"alpha", "a"}, {"mid", true}, {"extra", {1}}}, true, R"("1a+")"},
  };
  for (const Case& c : cases) check(c, call(c.command, c.args));
}

TEST_F(CommandRowTest, AnswersEachOutcomeOfTheBody) {
  const Case cases[] = {
      {"maybe", {{"what", "none"}}, true, "null"},
      {"maybe", {{"what", "some"}}, true, R"("some")"},
      {"maybe",
       {{"what", "fail"}},
       false,
       R"({"code":"pdf","kind":"pdf","message":"Nessuna pagina indicata"})"},
      {"done", {{"ok", true}}, true, "null"},
      {"done",
       {{"ok", false}},
       false,
       R"({"code":"last_page","kind":"pdf","message":"Impossibile eliminare l'unica pagina"})"},
  };
  for (const Case& c : cases) check(c, call(c.command, c.args));
}

TEST_F(CommandRowTest, ABodyMayTakeTheContextFirst) {
  check({"in_context", {{"name", "x"}}, true, R"("/res/x")"}, call("in_context", {{"name", "x"}}));
  check({"in_context", nlohmann::json::object(), false,
         refusal("invalid args `name` for command `in_context`: command in_context missing "
                 "required key name")},
        call("in_context", nlohmann::json::object()));

  states_.pending_file.set("/docs/a.pdf");
  check({"pending", nlohmann::json::object(), true, R"("/docs/a.pdf")"},
        call("pending", nlohmann::json::object()));
  check({"pending", nlohmann::json::object(), true, "null"},
        call("pending", nlohmann::json::object()));
}

// The keys, kinds and key order of the application's commands are what the front end sends;
// they change only together with it.
TEST(CommandTableRows, KeepTheirKindsAndKeys) {
  struct Expected {
    std::string_view name;
    CommandKind kind;
    std::vector<std::string_view> keys;
  };
  const Expected expected[] = {
      {"take_pending_file", Sync, {}},
      {"get_home_dir", Async, {}},
      {"list_pdf_files", Async, {"dirPath"}},
      {"get_user_folders", Async, {}},
      {"working_copy_folder", Async, {}},
      {"open_pdf", Async, {"path"}},
      {"get_bookmarks", Async, {"path"}},
      {"compress_pdf", Async, {"path", "outputPath"}},
      {"copy_file", Async, {"path", "outputPath"}},
      {"create_blank_pdf", Async, {"outputPath", "title"}},
      {"encrypt_pdf", Async, {"path", "userPassword", "ownerPassword", "outputPath"}},
      {"extract_pages", Async, {"path", "pages", "outputPath"}},
      {"merge_pdfs", Async, {"paths", "outputPath"}},
      {"reorder_pages", Async, {"path", "newOrder", "outputPath"}},
      {"insert_blank_page", Async, {"path", "afterIndex", "outputPath"}},
      {"split_pdf", Async, {"path", "outputDir", "mode", "everyN", "ranges"}},
      {"delete_page", Async, {"path", "pageIndex", "outputPath"}},
      {"rotate_page", Async, {"path", "pageIndex", "degrees", "outputPath"}},
      {"rotate_all_pages", Async, {"path", "degrees", "outputPath"}},
      {"render_page", Async, {"path", "pageIndex", "options"}},
      {"get_page_dimensions", Async, {"path", "pageIndex"}},
      {"export_page_image", Async, {"path", "pageIndex", "scale", "outputPath"}},
      {"extract_page_text", Async, {"path", "pageIndex"}},
      {"search_pdf", Async, {"path", "query", "mode"}},
      {"get_search_rects", Async, {"path", "pageIndex", "query", "mode"}},
      {"get_text_blocks", Async, {"path", "pageIndex"}},
      {"get_text_block_at_position", Async, {"path", "pageIndex", "pdfX", "pdfY"}},
      {"extract_document_pages", Async, {"request"}},
      {"flatten_annotations", Async, {"path", "annotations", "outputPath"}},
      {"add_watermark",
       Async,
       {"path", "outputPath", "watermarkText", "watermarkImage", "fontSize", "opacity", "rotation",
        "color", "position", "fontFamily", "scale"}},
      {"read_certificate_info", Async, {"certificatePath", "certificatePassword"}},
      {"verify_pdf_signature", Async, {"path"}},
      {"restore_auth", Async, {}},
      {"get_access_token", Async, {}},
      {"logout", Async, {}},
      {"start_login", Async, {}},
      {"handle_callback", Async, {"url"}},
      {"refresh_access_token", Async, {}},
      {"create_share_link", Async, {"apiBase", "accessToken", "documentId", "expiresInDays"}},
      {"apply_redactions", Async, {"path", "outputPath", "redactions"}},
      {"sign_pdf_x509",
       Async,
       {"path", "outputPath", "certificatePath", "certificatePassword", "reason", "location",
        "sigPage", "sigX", "sigY", "sigWidth", "sigHeight"}},
      {"apply_text_edits", Async, {"path", "pageIndex", "edits"}},
      {"compare_pdfs", Async, {"pathA", "pathB"}},
      {"batch_process", Async, {"files", "operation", "outputDir", "params"}},
      {"pdf_to_txt", Async, {"path", "outputPath"}},
      {"pdf_to_csv", Async, {"path", "outputPath"}},
      {"pdf_to_docx", Async, {"path", "outputPath"}},
      {"images_to_pdf", Async, {"imagePaths", "outputPath", "paperSize", "margin"}},
      {"ocr_check_tesseract", Async, {}},
      {"ocr_pdf", Async, {"path", "outputPath", "language"}},
      {"list_printers", Async, {}},
      {"print_pdf", Async, {"path", "pages", "copies", "printer"}},
      {"show_system_print_dialog", Async, {"path", "totalPages"}},
      {"open_in_system", Async, {"path"}},
  };
  const auto table = command_table();
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.name));
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const Command& c) { return c.name == e.name; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->kind, e.kind);
    const auto keys = row->keys();
    EXPECT_EQ(std::vector<std::string_view>(keys.begin(), keys.end()), e.keys);
  }
}

// A command called with nothing refuses its first key, so every row reads its keys from the
// arguments object, and the adapters keep the key order.
TEST(CommandTableRows, ACallWithoutArgumentsRefusesTheFirstKey) {
  ManagedStates states;
  HeadlessDesktop desktop;
  Dispatcher dispatcher(
      AppContext{[](const std::string&, const nlohmann::ordered_json&) {}, states, "", desktop},
      command_table(), 1);
  for (const Command& command : command_table()) {
    if (command.keys().empty()) continue;
    SCOPED_TRACE(std::string(command.name));
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    dispatcher.invoke(std::string(command.name), nlohmann::json::object(),
                      [&answered](bool r, const std::string& j) {
                        answered.set_value({r, j});
                      });
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    const auto [resolved, json] = answer.get();
    const std::string name(command.name);
    const std::string key(command.keys().front());
    EXPECT_FALSE(resolved);
    EXPECT_EQ(json, refusal("invalid args `" + key + "` for command `" + name + "`: command " +
                            name + " missing required key " + key));
  }
}

}  // namespace
}  // namespace quiva
