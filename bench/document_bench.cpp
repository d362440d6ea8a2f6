// Renders every page of a PDF with render_page through the command dispatcher, one call per
// page as the viewer makes them, from CALLERS threads that each keep one call waiting (as the
// window's calls arrive), and prints the wall time. Each answer is the full reply (PNG, Base64,
// JSON).
//
// usage: document_bench FILE.pdf [SCALE] [CALLERS]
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

  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> bytes{0};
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
  std::printf(
      "render_page x%u at scale %.2f, %d callers, %u engine instances: %.3f s (%zu bytes)\n",
      info->page_count, scale, callers, static_cast<unsigned>(quiva::engine_instance_count()),
      seconds, bytes.load());
  return 0;
}
