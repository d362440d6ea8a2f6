// The engine's instances under concurrent calls through the real dispatcher: renders and text
// extractions of four documents from sixteen threads while one document is rotated in place
// and a fault is forced in one instance. Every answer is one a single call alone gives, the
// rotated file is read afresh once written, and the whole run ends in bounded time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "pdf/engine/pdfium.h"
#include "pdf/pages/pages_fixture.h"

namespace quiva {
namespace {

using pages_test::flat_pdf;
using pages_test::ScratchDir;
using pages_test::write_file;
using namespace std::chrono_literals;

struct Outcome {
  bool resolved = false;
  std::string json;
  bool operator==(const Outcome&) const = default;
};

class EnginePool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Several instances even on a machine with one core (read when the engine is first bound).
    ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  }

  Outcome call(Dispatcher& dispatcher, const std::string& name, const nlohmann::json& args) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto answer = promise->get_future();
    dispatcher.invoke(name, args, [promise](bool resolved, const std::string& json) {
      promise->set_value({resolved, json});
    });
    return answer.get();
  }

  // 16 threads render and read 4 documents while another rotates one of them in place; with
  // `inject_fault`, one more thread makes its instance fault meanwhile.
  void run_under_load(bool inject_fault);

  ScratchDir dir_;
  ManagedStates states_;
  HeadlessDesktop desktop_;
  EventEmitter emit_ = [](const std::string&, const nlohmann::ordered_json&) {};
};

nlohmann::json render_args(const std::string& path, int page) {
  return {{"path", path}, {"pageIndex", page}, {"options", {{"scale", 0.5}}}};
}

nlohmann::json text_args(const std::string& path, int page) {
  return {{"path", path}, {"pageIndex", page}};
}

// The pixel size a render_page answer reports.
std::pair<int, int> rendered_size(const Outcome& outcome) {
  const auto value = nlohmann::json::parse(outcome.json);
  return {value.at("width").get<int>(), value.at("height").get<int>()};
}

void EnginePool::run_under_load(bool inject_fault) {
  constexpr int kDocs = 4;
  constexpr int kPages = 5;
  constexpr int kThreads = 16;
  constexpr int kRounds = 6;
  std::vector<std::string> docs;
  for (int d = 0; d < kDocs; ++d) {
    docs.push_back(dir_ / ("doc" + std::to_string(d) + ".pdf"));
    write_file(docs.back(), flat_pdf(kPages, {}, "", 1 + d * kPages));
  }
  // What the rotated document answers afterwards: a copy rotated the same way.
  const std::string rotated_copy = dir_ / "rotated.pdf";
  write_file(rotated_copy, flat_pdf(kPages, {}, "", 1));

  Dispatcher dispatcher(AppContext{emit_, states_, "", desktop_}, command_table(), kThreads);
  ASSERT_TRUE(call(dispatcher, "rotate_all_pages",
                   {{"path", rotated_copy}, {"degrees", 90}, {"outputPath", rotated_copy}})
                  .resolved);

  // The answers of each call made alone, one after the other (so on one instance).
  using Key = std::pair<int, int>;  // (document, page); calls are renders, then texts
  std::map<Key, Outcome> render_alone, text_alone, render_rotated, text_rotated;
  for (int d = 0; d < kDocs; ++d) {
    for (int p = 0; p < kPages; ++p) {
      render_alone[Key(d, p)] = call(dispatcher, "render_page", render_args(docs[d], p));
      text_alone[Key(d, p)] = call(dispatcher, "extract_page_text", text_args(docs[d], p));
      ASSERT_TRUE(render_alone[Key(d, p)].resolved) << render_alone[Key(d, p)].json;
      ASSERT_TRUE(text_alone[Key(d, p)].resolved) << text_alone[Key(d, p)].json;
    }
  }
  for (int p = 0; p < kPages; ++p) {
    render_rotated[Key(0, p)] = call(dispatcher, "render_page", render_args(rotated_copy, p));
    text_rotated[Key(0, p)] = call(dispatcher, "extract_page_text", text_args(rotated_copy, p));
  }
  ASSERT_NE(render_rotated[Key(0, 0)], render_alone[Key(0, 0)]);

  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::string first_failure;  // written by the first failing call only
  std::atomic<bool> rotated{false};
  std::atomic<bool> fault_failed{false};
  auto run = std::async(std::launch::async, [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          for (int p = 0; p < kPages; ++p) {
            const int d = (t + r) % kDocs;
            const bool render = (t + p) % 2 == 0;
            // Document 0 may be read before or after its rotation.
            const bool after = d == 0 && rotated.load();
            const Outcome got = call(dispatcher, render ? "render_page" : "extract_page_text",
                                     render ? render_args(docs[d], p) : text_args(docs[d], p));
            if (!got.resolved) {
              if (failures++ == 0) first_failure = got.json;
              continue;
            }
            const Outcome& before_rotation = (render ? render_alone : text_alone)[Key(d, p)];
            const Outcome& after_rotation = (render ? render_rotated : text_rotated)[Key(0, p)];
            const bool ok = d == 0 ? (got == after_rotation || (!after && got == before_rotation))
                                   : got == before_rotation;
            if (!ok) ++mismatches;
          }
        }
      });
    }
    threads.emplace_back([&] {
      std::this_thread::sleep_for(20ms);
      const Outcome done = call(dispatcher, "rotate_all_pages",
                                {{"path", docs[0]}, {"degrees", 90}, {"outputPath", docs[0]}});
      if (done.resolved) rotated = true;
    });
    if (inject_fault)
      threads.emplace_back([&] {
        // A fault in one instance: a call given a handle that points outside everything the
        // sandbox made reads unmapped memory there, and only that call fails.
        std::this_thread::sleep_for(10ms);
        auto guard = lock_pdfium();
        if (!guard) return;
        const PdfiumApi& api = guard->api();
        const std::string pdf = flat_pdf(1);
        FPDF_DOCUMENT doc =
            api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
        if (doc == nullptr) return;
        const auto forged = reinterpret_cast<FPDF_DOCUMENT>(
            (reinterpret_cast<std::uintptr_t>(doc) & ~std::uintptr_t{0xffffffff}) |
            std::uintptr_t{0xfffffff0});
        fault_failed = api.FPDF_GetPageCount(forged) == 0 &&
                       api.FPDF_GetLastError() == static_cast<unsigned long>(FPDF_ERR_UNKNOWN);
        api.FPDF_CloseDocument(doc);  // refused as stale; nothing to close any more
      });
    for (auto& thread : threads) thread.join();
  });
  if (run.wait_for(120s) != std::future_status::ready) {
    ADD_FAILURE() << "the calls did not finish within two minutes (a deadlock?)";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  run.get();

  EXPECT_EQ(failures.load(), 0) << first_failure;
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_TRUE(rotated.load());
  if (inject_fault) EXPECT_TRUE(fault_failed.load());
  EXPECT_GE(engine_instance_count(), 1u);

  // Once written, the rotated file is read afresh by every instance: its pages come back
  // turned (wider than tall: the pages are narrower than tall before).
  std::vector<std::future<Outcome>> answers;
  for (int r = 0; r < kThreads; ++r) {
    for (int p = 0; p < kPages; ++p) {
      auto promise = std::make_shared<std::promise<Outcome>>();
      answers.push_back(promise->get_future());
      dispatcher.invoke("render_page", render_args(docs[0], p),
                        [promise](bool resolved, const std::string& json) {
                          promise->set_value({resolved, json});
                        });
    }
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const int p = static_cast<int>(i % kPages);
    const Outcome got = answers[i].get();
    ASSERT_EQ(got, render_rotated[Key(0, p)]) << "page " << p;
    const auto [width, height] = rendered_size(got);
    EXPECT_GT(width, height);
  }
}

TEST_F(EnginePool, ConcurrentCallsAnswerAsAloneWhileOneFileIsRotatedInPlace) {
  run_under_load(false);
}

TEST_F(EnginePool, AFaultInOneInstanceFailsOnlyItsOwnCallUnderLoad) { run_under_load(true); }

}  // namespace
}  // namespace quiva
