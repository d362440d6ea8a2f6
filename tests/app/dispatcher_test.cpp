#include "app/dispatcher.h"

#include "app/headless_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quiva {
namespace {

using namespace std::chrono_literals;

struct Reply {
  bool resolved = false;
  std::string json;
};

// Counters and a rendezvous shared by the test commands below.
struct Probe {
  std::mutex mutex;
  std::condition_variable arrived;
  int runs = 0;
  int waiting = 0;
  int holding = 0;
  bool released = false;
  std::thread::id last_thread;
};

Probe* g_probe = nullptr;

void note_run() {
  std::lock_guard lock(g_probe->mutex);
  ++g_probe->runs;
  g_probe->last_thread = std::this_thread::get_id();
}

// Reads a required string and an optional number; answers a record whose fields are written
// out of alphabetical order.
Answer echo(AppContext&, const Args& args, CommandKeys) {
  note_run();
  auto text = args.string("text");
  if (!text) return reject_args(args, text.error());
  auto count = args.optional_u32("count");
  if (!count) return reject_args(args, count.error());
  nlohmann::ordered_json out;
  out["text"] = *text;
  out["count"] = count->has_value() ? nlohmann::ordered_json(**count) : nullptr;
  out["after"] = true;
  return resolve(std::move(out));
}

Answer fails(AppContext&, const Args&, CommandKeys) {
  note_run();
  return answer(Result<int>(fail(pdf_error("last_page", "Impossibile eliminare l'unica pagina"))));
}

Answer throws(AppContext&, const Args&, CommandKeys) {
  note_run();
  throw std::runtime_error("boom");
}

Answer throws_other(AppContext&, const Args&, CommandKeys) { throw 42; }

Answer bad_text(AppContext&, const Args&, CommandKeys) { return resolve(std::string("caf\xff")); }

// Waits until two calls are inside at the same time; gives up after a few seconds.
Answer rendezvous(AppContext&, const Args&, CommandKeys) {
  std::unique_lock lock(g_probe->mutex);
  ++g_probe->waiting;
  g_probe->arrived.notify_all();
  const bool met = g_probe->arrived.wait_for(lock, 5s, [] { return g_probe->waiting >= 2; });
  return met ? resolve("met") : reject("alone");
}

// Holds its worker until the test releases it; gives up after a few seconds.
Answer hold(AppContext&, const Args&, CommandKeys) {
  std::unique_lock lock(g_probe->mutex);
  ++g_probe->holding;
  g_probe->arrived.notify_all();
  const bool released = g_probe->arrived.wait_for(lock, 5s, [] { return g_probe->released; });
  return released ? resolve("released") : reject("never released");
}

Answer where(AppContext&, const Args&, CommandKeys) {
  note_run();
  return resolve(nullptr);
}

Answer pending(AppContext& context, const Args&, CommandKeys) {
  return answer(take_pending_path(context.states.pending_file));
}

constexpr auto kTestTable = std::to_array<Command>({
    {"echo", CommandKind::Async, echo},
    {"fails", CommandKind::Async, fails},
    {"throws", CommandKind::Async, throws},
    {"throws_other", CommandKind::Async, throws_other},
    {"bad_text", CommandKind::Async, bad_text},
    {"rendezvous", CommandKind::Async, rendezvous},
    {"hold", CommandKind::Async, hold},
    {"where_async", CommandKind::Async, where},
    {"where_sync", CommandKind::Sync, where},
    {"pending", CommandKind::Sync, pending},
});

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { g_probe = &probe_; }
  void TearDown() override { g_probe = nullptr; }

  // Sends one call and waits for its single answer.
  Reply call(Dispatcher& dispatcher, const std::string& name, nlohmann::json args = {}) {
    if (args.is_null()) args = nlohmann::json::object();
    auto promise = std::make_shared<std::promise<Reply>>();
    auto answers = std::make_shared<int>(0);
    auto future = promise->get_future();
    dispatcher.invoke(name, std::move(args),
                      [promise, answers](bool resolved, const std::string& json) {
                        if (++*answers == 1) promise->set_value({resolved, json});
                      });
    if (future.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer for " << name;
      return {};
    }
    return future.get();
  }

  Dispatcher make() {
    return Dispatcher(AppContext{emit_, states_, "/res", desktop_}, kTestTable, 2);
  }

  Probe probe_;
  ManagedStates states_;
  HeadlessDesktop desktop_;
  EventEmitter emit_ = [](const std::string&, const nlohmann::ordered_json&) {};
};

TEST_F(DispatcherTest, MatchesOnlyTheExactName) {
  Dispatcher dispatcher(AppContext{emit_, states_, "", desktop_}, kTestTable, 2);
  const std::array<std::string, 6> near_misses = {"Echo", "ECHO", "echo ", " echo", "ech", "echo2"};
  for (const auto& name : near_misses) {
    SCOPED_TRACE(name);
    bool called = false;
    EXPECT_FALSE(dispatcher.try_invoke(name, nlohmann::json::object(),
                                       [&](bool, const std::string&) { called = true; }));
    EXPECT_FALSE(called);
    const Reply r = call(dispatcher, name);
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.json, nlohmann::json("Command " + name + " not found").dump());
  }
  EXPECT_EQ(probe_.runs, 0);
  const Reply ok = call(dispatcher, "echo", {{"text", "hi"}});
  EXPECT_TRUE(ok.resolved);
  EXPECT_EQ(probe_.runs, 1);
}

TEST_F(DispatcherTest, ReadsArgumentsAndRefusesBadOnes) {
  Dispatcher dispatcher = make();
  struct Case {
    const char* name;
    nlohmann::json args;
    bool resolved;
    std::string json;  // exact text, or the prefix when `prefix_only`
    bool prefix_only = false;
  };
  const Case cases[] = {
      {"missing required key", nlohmann::json::object(), false,
       nlohmann::json(
           "invalid args `text` for command `echo`: command echo missing required key text")
           .dump()},
      {"wrong type", {{"text", 5}}, false, "\"invalid args `text` for command `echo`: ", true},
      {"wrong type of an optional key",
       {{"text", "a"}, {"count", "2"}},
       false,
       "\"invalid args `count` for command `echo`: ",
       true},
      {"null for an optional key",
       {{"text", "a"}, {"count", nullptr}},
       true,
       R"({"text":"a","count":null,"after":true})"},
      {"absent optional key", {{"text", "a"}}, true, R"({"text":"a","count":null,"after":true})"},
      {"extra keys are ignored",
       {{"text", "a"}, {"count", 3}, {"everyN", 2}, {"zzz", {1, 2}}},
       true,
       R"({"text":"a","count":3,"after":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = call(dispatcher, "echo", c.args);
    EXPECT_EQ(r.resolved, c.resolved);
    if (c.prefix_only) {
      EXPECT_TRUE(r.json.starts_with(c.json)) << r.json;
      EXPECT_GT(r.json.size(), c.json.size() + 1) << "the converter's message is missing";
      EXPECT_EQ(r.json.find("missing required key"), std::string::npos) << r.json;
    } else {
      EXPECT_EQ(r.json, c.json);
    }
  }
}

TEST_F(DispatcherTest, AnAppErrorRejectsWithTheErrorObject) {
  Dispatcher dispatcher = make();
  const Reply r = call(dispatcher, "fails");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(
      r.json,
      R"({"code":"last_page","kind":"pdf","message":"Impossibile eliminare l'unica pagina"})");
}

TEST_F(DispatcherTest, AnEscapedExceptionBecomesARejectionString) {
  Dispatcher dispatcher = make();
  const Reply r = call(dispatcher, "throws");
  EXPECT_FALSE(r.resolved);
  const auto value = nlohmann::json::parse(r.json);
  ASSERT_TRUE(value.is_string()) << r.json;
  EXPECT_NE(value.get<std::string>().find("boom"), std::string::npos) << r.json;

  const Reply other = call(dispatcher, "throws_other");
  EXPECT_FALSE(other.resolved);
  EXPECT_TRUE(nlohmann::json::parse(other.json).is_string()) << other.json;

  // The workers survive: the next call is answered normally.
  EXPECT_TRUE(call(dispatcher, "echo", {{"text", "x"}}).resolved);
}

TEST_F(DispatcherTest, AResultThatCannotBeSerialisedIsRejectedWithTheSerialiserMessage) {
  Dispatcher dispatcher = make();
  const Reply r = call(dispatcher, "bad_text");
  EXPECT_FALSE(r.resolved);
  const auto value = nlohmann::json::parse(r.json);
  ASSERT_TRUE(value.is_string()) << r.json;
  EXPECT_NE(value.get<std::string>().find("invalid UTF-8"), std::string::npos) << r.json;
}

TEST_F(DispatcherTest, TwoCallsRunAtTheSameTimeAndBothAnswer) {
  Dispatcher dispatcher = make();
  auto first = std::async(std::launch::async, [&] { return call(dispatcher, "rendezvous"); });
  auto second = std::async(std::launch::async, [&] { return call(dispatcher, "rendezvous"); });
  const Reply a = first.get();
  const Reply b = second.get();
  EXPECT_TRUE(a.resolved) << a.json;
  EXPECT_TRUE(b.resolved) << b.json;
  EXPECT_EQ(a.json, "\"met\"");
  EXPECT_EQ(b.json, "\"met\"");
}

TEST_F(DispatcherTest, SynchronousCommandsAnswerOnTheCallersThreadAsynchronousOnAWorker) {
  Dispatcher dispatcher = make();
  bool answered = false;
  ASSERT_TRUE(dispatcher.try_invoke("where_sync", nlohmann::json::object(),
                                    [&](bool, const std::string&) { answered = true; }));
  EXPECT_TRUE(answered) << "a synchronous command has answered when try_invoke returns";
  EXPECT_EQ(probe_.last_thread, std::this_thread::get_id());

  call(dispatcher, "where_async");
  EXPECT_NE(probe_.last_thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, ASynchronousCommandAnswersWhileWorkersAreBusy) {
  states_.pending_file.set("/docs/a.pdf");
  Dispatcher dispatcher = make();
  // Both workers are held until the synchronous calls have answered.
  std::atomic<int> held_answers{0};
  for (int i = 0; i < 2; ++i) {
    dispatcher.invoke("hold", nlohmann::json::object(), [&](bool resolved, const std::string&) {
      held_answers += resolved ? 1 : 100;
    });
  }
  {
    std::unique_lock lock(probe_.mutex);
    ASSERT_TRUE(probe_.arrived.wait_for(lock, 5s, [&] { return probe_.holding == 2; }));
  }
  const Reply r = call(dispatcher, "pending");
  EXPECT_TRUE(r.resolved);
  EXPECT_EQ(r.json, "\"/docs/a.pdf\"");
  EXPECT_EQ(call(dispatcher, "pending").json, "null");
  EXPECT_EQ(held_answers.load(), 0);
  {
    std::lock_guard lock(probe_.mutex);
    probe_.released = true;
  }
  probe_.arrived.notify_all();
}

TEST_F(DispatcherTest, DestroyingTheDispatcherAnswersQueuedCalls) {
  std::atomic<int> answers{0};
  {
    Dispatcher dispatcher = make();
    for (int i = 0; i < 20; ++i) {
      dispatcher.invoke("echo", {{"text", std::to_string(i)}},
                        [&](bool resolved, const std::string&) { answers += resolved ? 1 : 100; });
    }
  }
  EXPECT_EQ(answers.load(), 20);
}

TEST_F(DispatcherTest, TheFirstAnswerHookRunsOnceJustAfterTheFirstAnswerOfItsCommand) {
  Dispatcher dispatcher = make();
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    order.push_back(what);
  };
  std::atomic<int> hooks{0};
  dispatcher.after_first_answer("fails", [&] {
    ++hooks;
    note("hook");
  });
  // Other commands' answers leave it alone.
  call(dispatcher, "echo", {{"text", "a"}});
  call(dispatcher, "where_async");
  EXPECT_EQ(hooks.load(), 0);
  // A rejected answer counts; later answers of the same command do not run it again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(call(dispatcher, "fails").resolved);
  for (int i = 0; i < 500 && hooks.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(hooks.load(), 1);

  // Before the first answer it has not run; a synchronous command runs it before try_invoke
  // returns.
  Dispatcher sync = make();
  order.clear();
  sync.after_first_answer("where_sync", [&] { note("hook"); });
  ASSERT_TRUE(sync.try_invoke("where_sync", nlohmann::json::object(),
                              [&](bool, const std::string&) { note("answer"); }));
  ASSERT_TRUE(sync.try_invoke("where_sync", nlohmann::json::object(),
                              [&](bool, const std::string&) { note("answer"); }));
  EXPECT_EQ(order, (std::vector<std::string>{"answer", "hook", "answer"}));
}

// Rows are added by every feature; these rules keep the table sound as it grows.
TEST(CommandTable, NamesAreUniqueSnakeCaseAndOnlyTakePendingFileIsSynchronous) {
  std::set<std::string_view> seen;
  for (const Command& command : command_table()) {
    SCOPED_TRACE(std::string(command.name));
    EXPECT_TRUE(seen.insert(command.name).second) << "duplicate name";
    EXPECT_FALSE(command.name.empty());
    // Digits may follow a letter ("sign_pdf_x509").
    EXPECT_TRUE(command.name[0] >= 'a' && command.name[0] <= 'z');
    EXPECT_TRUE(std::all_of(command.name.begin(), command.name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }));
    EXPECT_NE(command.handler, nullptr);
    EXPECT_EQ(command.kind == CommandKind::Sync, command.name == "take_pending_file");
  }
  for (const char* name : {"take_pending_file", "get_home_dir", "list_pdf_files"}) {
    EXPECT_EQ(seen.count(name), 1u) << name;
  }
}

}  // namespace
}  // namespace quiva
