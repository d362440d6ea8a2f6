// Renders every page of a PDF with render_page through the command dispatcher, one call per
// page as the viewer makes them, from CALLERS threads that each keep one call waiting (as the
// window's calls arrive), and prints the wall time. Each answer is the full reply (PNG, Base64,
// JSON).
//
// POOL says where the engine instances start:
//   cold     inside the timed span: the first call binds the library and the pool makes each
//            further instance when a caller finds every one busy (a tool's first calls);
//   started  before it: the pool is started as the program starts it at launch
//            (start_engine_instances) and the timing begins once every instance has loaded;
//            the time that took is printed beside it.
//
// usage: document_bench FILE.pdf [SCALE] [CALLERS] [cold|started]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "pdf/document/document.h"
#include "pdf/engine/pdfium.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: document_bench FILE.pdf [SCALE] [CALLERS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.5f;
  const int callers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const std::string pool = argc > 4 ? argv[4] : "cold";
  if (pool != "cold" && pool != "started") {
    std::fprintf(stderr, "POOL is cold or started, not %s\n", pool.c_str());
    return 2;
  }
  quiva::register_pdfium_dir({QUIVA_BIN_DIR});

  auto info = quiva::read_document_info(path);
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().message().c_str());
    return 1;
  }
  quiva::ManagedStates states;
  quiva::HeadlessDesktop desktop;
  quiva::EventEmitter emit = [](const std::string&, const nlohmann::ordered_json&) {};
  quiva::Dispatcher dispatcher(quiva::AppContext{emit, states, "", desktop},
                               quiva::command_table());

  double start_seconds = 0;
  if (pool == "started") {
    const auto begun = std::chrono::steady_clock::now();
    quiva::start_engine_instances();
    quiva::wait_for_engine_instances();
    start_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  }

  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> bytes{0};
  // The sum of the replies' FNV-1a hashes: runs that answer the same have the same sum, in
  // whatever order the pages were rendered.
  std::atomic<std::uint64_t> digest{0};
  const auto minor_faults = [] {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  const long faults_before = minor_faults();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < callers; ++c) {
    threads.emplace_back([&] {
      for (std::uint32_t i = next++; i < info->page_count && !failed; i = next++) {
        std::promise<void> done;
        dispatcher.invoke("render_page",
                          {{"path", path}, {"pageIndex", i}, {"options", {{"scale", scale}}}},
                          [&](bool resolved, const std::string& json) {
                            if (!resolved) {
                              std::fprintf(stderr, "page %u: %s\n", i, json.c_str());
                              failed = true;
                            }
                            bytes += json.size();
                            std::uint64_t h = 14695981039346656037ull;
                            for (const char c : json)
                              h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
                            digest += h;
                            done.set_value();
                          });
        done.get_future().wait();
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed) return 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long faults = minor_faults() - faults_before;
  std::printf(
      "render_page x%u at scale %.2f, %d callers, %u engine instances, %s pool: %.3f s (%zu "
      "bytes)",
      info->page_count, scale, callers, static_cast<unsigned>(quiva::engine_instance_count()),
      pool.c_str(), seconds, bytes.load());
  if (pool == "started") std::printf("; the instances loaded in %.3f s before", start_seconds);
  std::printf("; %ld page faults in the span; replies %016llx\n", faults,
              static_cast<unsigned long long>(digest.load()));
  return 0;
}
