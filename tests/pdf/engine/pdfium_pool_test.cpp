// The pool's instances held all at once, one per thread, against the real engine: each is a
// library of its own, so a fault in one leaves what the others have open untouched.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/engine/pdfium.h"
#include "support/pdf_builder.h"

namespace quiva {
namespace {

using namespace std::chrono_literals;

TEST(PdfiumPool, AFaultInOneInstanceLeavesTheDocumentsOfTheOthersOpen) {
  // Several instances even on a machine with one core (read when the engine is first bound).
  ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  const std::size_t n = engine_instance_count();
  if (n < 2) GTEST_SKIP() << "the pool has a single instance here";
  const std::string pdf = testing_support::flat_pdf(1);

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t holding = 0;  // threads that hold their instance with a document open
  bool faulted = false;
  auto wait_for = [&](std::unique_lock<std::mutex>& lock, auto ready) {
    return changed.wait_for(lock, 30s, ready);
  };

  std::vector<const void*> entry(n, nullptr);  // where each instance's FPDF_GetPageCount is
  std::vector<int> pages_after(n, -1);         // what its document answers after the fault
  bool fault_failed_its_call = false;
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      std::unique_lock<std::mutex> lock(mutex);
      // One after the other, so instances are made in thread order; the last one faults.
      if (!wait_for(lock, [&] { return holding == k; })) return;
      lock.unlock();
      auto guard = lock_pdfium();
      if (!guard) return;
      const PdfiumApi& api = guard->api();
      FPDF_DOCUMENT doc =
          api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
      lock.lock();
      entry[k] = reinterpret_cast<const void*>(api.FPDF_GetPageCount);
      ++holding;
      changed.notify_all();
      if (!wait_for(lock, [&] { return holding == n; })) return;
      if (k + 1 == n) {
        lock.unlock();
        // A handle of this instance that points past all its memory: the call reads unmapped
        // pages of its sandbox and fails.
        const auto forged = reinterpret_cast<FPDF_DOCUMENT>(
            (reinterpret_cast<std::uintptr_t>(doc) & ~std::uintptr_t{0xffffffff}) |
            std::uintptr_t{0xfffffff0});
        const bool failed = api.FPDF_GetPageCount(forged) == 0 &&
                            api.FPDF_GetLastError() == static_cast<unsigned long>(FPDF_ERR_UNKNOWN);
        lock.lock();
        fault_failed_its_call = failed;
        faulted = true;
        changed.notify_all();
        return;
      }
      if (!wait_for(lock, [&] { return faulted; })) return;
      lock.unlock();
      pages_after[k] = doc == nullptr ? -1 : api.FPDF_GetPageCount(doc);
      if (doc != nullptr) api.FPDF_CloseDocument(doc);
    });
  }
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(holding, n) << "the pool did not hand out " << n << " instances at once";
  EXPECT_EQ(std::set<const void*>(entry.begin(), entry.end()).size(), n)
      << "two instances of the pool are the same library";
  EXPECT_TRUE(fault_failed_its_call);
  for (std::size_t k = 0; k + 1 < n; ++k)
    EXPECT_EQ(pages_after[k], 1) << "the document of instance " << k << " after the fault";
}

// 3n threads, each taking an instance five times and opening a document in it, all let go at
// once; the pool's limit is n. Expects every call to work and no more than n libraries used.
void expect_threads_arriving_together_get_working_instances(std::size_t n) {
  const std::string pdf = testing_support::flat_pdf(1);
  const std::size_t kThreads = 3 * n;
  constexpr int kRounds = 5;

  std::mutex mutex;
  std::set<const void*> libraries;
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  auto run = std::async(std::launch::async, [&] {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int r = 0; r < kRounds; ++r) {
          auto guard = lock_pdfium();
          if (!guard) {
            ++wrong;
            return;
          }
          const PdfiumApi& api = guard->api();
          FPDF_DOCUMENT doc =
              api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
          if (doc == nullptr || api.FPDF_GetPageCount(doc) != 1) ++wrong;
          if (doc != nullptr) api.FPDF_CloseDocument(doc);
          std::lock_guard<std::mutex> lock(mutex);
          libraries.insert(reinterpret_cast<const void*>(api.FPDF_GetPageCount));
        }
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
  });
  ASSERT_EQ(run.wait_for(120s), std::future_status::ready) << "the pool's callers are stuck";
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(libraries.size(), 1u);
  EXPECT_LE(libraries.size(), n) << "more instances than the pool's limit";
}

// Threads that all arrive before the pool has made its copies: while copies are being made the
// others go on, yet the pool makes no more instances than its limit, and every instance works
// from its first call.
TEST(PdfiumPool, ThreadsArrivingTogetherGetWorkingInstancesWithinTheLimit) {
  ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  const std::size_t n = engine_instance_count();  // binds the first instance only
  if (n < 2) GTEST_SKIP() << "the pool has a single instance here";
  expect_threads_arriving_together_get_working_instances(n);
}

// The same while the started pool is still loading its instances: a caller takes a loaded one
// or waits for one, and never gets one before it is initialised.
TEST(PdfiumPool, ThreadsArrivingWhileTheStartedPoolLoadsGetWorkingInstances) {
  ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  start_engine_instances();
  const std::size_t n = engine_instance_count();
  if (n < 2) GTEST_SKIP() << "the pool has a single instance here";
  expect_threads_arriving_together_get_working_instances(n);
  EXPECT_EQ(wait_for_engine_instances(), n);
}

// The first instance can be started alone (the program's launch); the others follow when the
// whole pool is started, and a call works in between.
TEST(PdfiumPool, TheFirstInstanceStartsAloneAndTheOthersWithTheWholePool) {
  ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  start_first_engine_instance();
  start_first_engine_instance();  // a second call changes nothing
  EXPECT_EQ(wait_for_engine_instances(), 1u) << "only the first instance loaded";
  const std::string pdf = testing_support::flat_pdf(1);
  {
    auto guard = lock_pdfium();
    ASSERT_TRUE(guard);
    const PdfiumApi& api = guard->api();
    FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(api.FPDF_GetPageCount(doc), 1);
    api.FPDF_CloseDocument(doc);
  }
  EXPECT_EQ(wait_for_engine_instances(), 1u) << "a call on a free instance makes no copy";
  start_engine_instances();
  EXPECT_EQ(wait_for_engine_instances(), engine_instance_count());
  start_first_engine_instance();  // after the pool is bound it does nothing
  EXPECT_EQ(wait_for_engine_instances(), engine_instance_count());
}

// A started pool loads all its instances before anyone asks for one, side by side, and each of
// them catches the faults of its own sandbox: a forged handle fails the call of that instance
// alone (no crash), and the instance serves the next call afresh.
TEST(PdfiumPool, AStartedPoolLoadsEveryInstanceAheadAndEachTakesItsOwnFaults) {
  ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0);
  start_engine_instances();
  start_engine_instances();  // a second call changes nothing
  const std::size_t loaded = wait_for_engine_instances();
  const std::size_t n = engine_instance_count();
  EXPECT_EQ(loaded, n) << "instances loaded before any caller";
  if (n < 2) GTEST_SKIP() << "the pool has a single instance here";
  const std::string pdf = testing_support::flat_pdf(1);

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t holding = 0;
  std::set<const void*> libraries;
  std::vector<int> fault_failed(n, 0), pages_after(n, -1);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      auto guard = lock_pdfium();
      if (!guard) return;
      const PdfiumApi& api = guard->api();
      FPDF_DOCUMENT doc =
          api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
      {
        // Every thread holds an instance at once: n different libraries.
        std::unique_lock<std::mutex> lock(mutex);
        libraries.insert(reinterpret_cast<const void*>(api.FPDF_GetPageCount));
        ++holding;
        changed.notify_all();
        if (!changed.wait_for(lock, 30s, [&] { return holding == n; })) return;
      }
      if (doc == nullptr) return;
      const auto forged = reinterpret_cast<FPDF_DOCUMENT>(
          (reinterpret_cast<std::uintptr_t>(doc) & ~std::uintptr_t{0xffffffff}) |
          std::uintptr_t{0xfffffff0});
      fault_failed[k] = api.FPDF_GetPageCount(forged) == 0 &&
                        api.FPDF_GetLastError() == static_cast<unsigned long>(FPDF_ERR_UNKNOWN);
      FPDF_DOCUMENT again =
          api.FPDF_LoadMemDocument(pdf.data(), static_cast<int>(pdf.size()), nullptr);
      pages_after[k] = again == nullptr ? -1 : api.FPDF_GetPageCount(again);
      if (again != nullptr) api.FPDF_CloseDocument(again);
    });
  }
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(holding, n) << "the pool did not hand out " << n << " instances at once";
  EXPECT_EQ(libraries.size(), n) << "two instances of the pool are the same library";
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_TRUE(fault_failed[k]) << "the fault of instance " << k;
    EXPECT_EQ(pages_after[k], 1) << "instance " << k << " after its fault";
  }
}

}  // namespace
}  // namespace quiva
