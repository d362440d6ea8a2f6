// Concurrent edits of one file through the real dispatcher and the application's table: each
// edit in place is applied once, none is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "core/atomic_file.h"
#include "pdf/pages/pages_fixture.h"

namespace quiva {
namespace {

using pages_test::flat_pdf;
using pages_test::load;
using pages_test::page_ids;
using pages_test::read_file;
using pages_test::ScratchDir;
using pages_test::write_file;

struct Outcome {
  bool resolved = false;
  std::string json;
};

class DispatcherWrites : public ::testing::Test {
 protected:
  // Queues every call at once on a dispatcher of `threads` workers and waits for all answers.
  std::vector<Outcome> run_all(const std::string& name, const std::vector<nlohmann::json>& calls,
                               std::size_t threads = 8) {
    std::vector<std::shared_ptr<std::promise<Outcome>>> promises;
    std::vector<std::future<Outcome>> answers;
    {
      Dispatcher dispatcher(AppContext{emit_, states_, "", desktop_}, command_table(), threads);
      for (const auto& args : calls) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        answers.push_back(promise->get_future());
        dispatcher.invoke(name, args, [promise](bool resolved, const std::string& json) {
          promise->set_value({resolved, json});
        });
        promises.push_back(std::move(promise));
      }
    }  // the dispatcher's end waits for every queued call
    std::vector<Outcome> out;
    for (auto& answer : answers) out.push_back(answer.get());
    return out;
  }

  ScratchDir dir_;
  ManagedStates states_;
  HeadlessDesktop desktop_;
  EventEmitter emit_ = [](const std::string&, const nlohmann::ordered_json&) {};
};

// The /Rotate of the file's first page, 0 when it has none.
long long first_page_rotation(const std::string& path) {
  auto pdf = load(path);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  QPDFObjectHandle rotate = page.getKey("/Rotate");
  return rotate.isInteger() ? rotate.getIntValue() : 0;
}

TEST_F(DispatcherWrites, RotationsInPlaceAreEachApplied) {
  const std::string file = dir_ / "doc.pdf";
  write_file(file, flat_pdf(1));
  // One file under three spellings: the lock goes by the canonical path.
  const std::vector<std::string> spellings = {file, dir_.str() + "/./doc.pdf",
                                              dir_.str() + "//doc.pdf"};
  std::vector<nlohmann::json> calls;
  for (int i = 0; i < 16; ++i) {
    const std::string& path = spellings[i % spellings.size()];
    calls.push_back({{"path", path}, {"pageIndex", 0}, {"degrees", 90}, {"outputPath", path}});
  }
  for (const Outcome& outcome : run_all("rotate_page", calls)) {
    EXPECT_TRUE(outcome.resolved) << outcome.json;
  }
  EXPECT_EQ(first_page_rotation(file), 0) << "16 turns of 90 degrees end where they began";

  // A 17th turn shows the count was not 0 by a run of lost turns of four.
  calls.resize(1);
  ASSERT_TRUE(run_all("rotate_page", calls).front().resolved);
  EXPECT_EQ(first_page_rotation(file), 90);
}

TEST_F(DispatcherWrites, FlattensWithoutAnOutputPathAreEachApplied) {
  // No outputPath: the file at path is rewritten, and the dispatcher locks it as the output.
  const std::string file = dir_ / "doc.pdf";
  write_file(file, flat_pdf(1));
  const nlohmann::json highlight = {
      {"type", "highlight"}, {"page_index", 0}, {"x", 0.1},           {"y", 0.1},
      {"width", 0.2},        {"height", 0.1},   {"color", "#ffff00"}, {"opacity", 0.5}};
  const std::vector<nlohmann::json> calls(
      12, {{"path", file}, {"annotations", nlohmann::json::array({highlight})}});
  for (const Outcome& outcome : run_all("flatten_annotations", calls)) {
    EXPECT_TRUE(outcome.resolved) << outcome.json;
  }
  // Each call adds one graphics state under its own prefix: none was lost to another.
  auto pdf = load(file);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  EXPECT_EQ(page.getKey("/Resources").getKey("/ExtGState").getKeys().size(), 12u);
}

TEST_F(DispatcherWrites, DeletionsInPlaceStopAtTheLastPage) {
  const std::string file = dir_ / "three.pdf";
  write_file(file, flat_pdf(3));
  const std::vector<nlohmann::json> calls(8,
                                          {{"path", file}, {"pageIndex", 0}, {"outputPath", file}});
  const auto outcomes = run_all("delete_page", calls);
  // Two deletions leave one page; every later call finds a one-page file and is refused.
  const auto resolved =
      std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.resolved; });
  EXPECT_EQ(resolved, 2);
  for (const Outcome& outcome : outcomes) {
    if (outcome.resolved) continue;
    EXPECT_EQ(nlohmann::json::parse(outcome.json)["code"], "last_page") << outcome.json;
  }
  EXPECT_EQ(page_ids(file), std::vector<int>{3});
}

// Writes to different files, and edits whose output is another file, still run side by side and
// all land.
TEST_F(DispatcherWrites, OtherTargetsAreNotHeldUp) {
  std::vector<nlohmann::json> calls;
  for (int i = 0; i < 8; ++i) {
    const std::string input = dir_ / ("in" + std::to_string(i) + ".pdf");
    write_file(input, flat_pdf(1));
    calls.push_back({{"path", input},
                     {"pageIndex", 0},
                     {"degrees", 90 * (i % 4)},
                     {"outputPath", dir_ / ("out" + std::to_string(i) + ".pdf")}});
  }
  for (const Outcome& outcome : run_all("rotate_page", calls)) {
    EXPECT_TRUE(outcome.resolved) << outcome.json;
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first_page_rotation(dir_ / ("out" + std::to_string(i) + ".pdf")), 90 * (i % 4));
  }
}

// Every writing command refuses an output the user may not write before it does any work: the
// input here is no PDF at all, so a command that went ahead would fail on the input instead. The
// read-only file stays exactly as it was.
TEST_F(DispatcherWrites, ReadOnlyOutputsAreRefusedBeforeAnyWork) {
  const std::string junk = dir_ / "junk.pdf";
  write_file(junk, "no PDF here");
  const std::string target = dir_ / "locked.pdf";
  struct Case {
    const char* command;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"compress_pdf", {{"path", junk}, {"outputPath", target}}},
      {"copy_file", {{"path", junk}, {"outputPath", target}}},
      {"create_blank_pdf", {{"outputPath", target}, {"title", "t"}}},
      {"encrypt_pdf",
       {{"path", junk}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"outputPath", target}}},
      {"extract_pages", {{"path", junk}, {"pages", {0}}, {"outputPath", target}}},
      {"merge_pdfs", {{"paths", {junk}}, {"outputPath", target}}},
      {"reorder_pages", {{"path", junk}, {"newOrder", {0}}, {"outputPath", target}}},
      {"insert_blank_page", {{"path", junk}, {"afterIndex", 0}, {"outputPath", target}}},
      {"delete_page", {{"path", junk}, {"pageIndex", 0}, {"outputPath", target}}},
      {"rotate_page", {{"path", junk}, {"pageIndex", 0}, {"degrees", 90}, {"outputPath", target}}},
      {"rotate_all_pages", {{"path", junk}, {"degrees", 90}, {"outputPath", target}}},
      {"export_page_image",
       {{"path", junk}, {"pageIndex", 0}, {"scale", 1.0}, {"outputPath", target}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove(target);
    write_file(target, "precious");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const Outcome outcome = run_all(c.command, {c.args}).front();
    ASSERT_FALSE(outcome.resolved) << outcome.json;
    const auto error = nlohmann::json::parse(outcome.json);
    EXPECT_EQ(error["message"], std::string(kTargetNotWritablePrefix) + target) << outcome.json;
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(pages_test::file_mode(target), 0444u);
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"junk.pdf", "locked.pdf"}));
  }

  // split_pdf checks every part it will replace before it writes the first one.
  std::filesystem::remove(target);
  const std::string doc = dir_ / "doc.pdf";
  write_file(doc, flat_pdf(3));
  const std::string parts = dir_.make_dir("parts");
  const std::string second = dir_ / "parts/doc_parte002.pdf";
  write_file(second, "precious");
  ASSERT_EQ(::chmod(second.c_str(), 0444), 0);
  const Outcome split = run_all("split_pdf", {{{"path", doc}, {"outputDir", parts}}}).front();
  ASSERT_FALSE(split.resolved);
  EXPECT_EQ(nlohmann::json::parse(split.json)["message"],
            "Parte 2 (doc_parte002.pdf): " + std::string(kTargetNotWritablePrefix) + second);
  EXPECT_EQ(testing_support::list_dir(parts), std::vector<std::string>{"doc_parte002.pdf"});
  EXPECT_EQ(read_file(second), "precious");
}

// Every row that takes an output names it as what it writes, and only asynchronous rows write:
// a new writing row without its declaration would edit in place unlocked. The rows that always
// rewrite their input in place lock `path`.
TEST(CommandTable, WritingRowsDeclareTheirTarget) {
  const std::vector<std::string_view> in_place = {"apply_text_edits"};
  for (const Command& command : command_table()) {
    SCOPED_TRACE(std::string(command.name));
    const bool rewrites =
        std::find(in_place.begin(), in_place.end(), command.name) != in_place.end();
    const bool has_output =
        command.has_key("outputPath") || command.has_key("outputDir") || rewrites;
    EXPECT_EQ(command.target.writes(), has_output);
    if (!command.target.writes()) continue;
    EXPECT_EQ(command.kind, CommandKind::Async);
    EXPECT_TRUE(command.target.output_key == "outputPath" ||
                command.target.output_key == "outputDir" ||
                (rewrites && command.target.output_key == "path"));
    // A file output can replace the input: the input is declared with it.
    if (command.target.output_key == "outputPath" &&
        (command.has_key("path") || command.has_key("paths"))) {
      EXPECT_FALSE(command.target.input_key.empty());
    }
  }
}

}  // namespace
}  // namespace quiva
