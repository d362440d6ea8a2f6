// Runs compare_pdfs through the command dispatcher in one process, as the window calls it, and
// prints the wall time of the first call (the engine and its instances made on the way) and the
// best of the later ones (each on fresh copies of the two files, so no document is kept open
// from a call before).
//
// usage: jobs_bench A.pdf B.pdf [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "pdf/engine/pdfium.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jobs_bench A.pdf B.pdf [RUNS]\n");
    return 2;
  }
  const fs::path a = fs::absolute(argv[1]);
  const fs::path b = fs::absolute(argv[2]);
  const int runs = argc > 3 ? std::max(2, std::atoi(argv[3])) : 5;
  quiva::register_pdfium_dir({QUIVA_BIN_DIR});

  quiva::ManagedStates states;
  quiva::HeadlessDesktop desktop;
  quiva::EventEmitter emit = [](const std::string&, const nlohmann::ordered_json&) {};
  quiva::Dispatcher dispatcher(quiva::AppContext{emit, states, "", desktop},
                               quiva::command_table());

  double first = 0;
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const fs::path copy_a = a.parent_path() / ("bench-a-" + std::to_string(r) + ".pdf");
    const fs::path copy_b = b.parent_path() / ("bench-b-" + std::to_string(r) + ".pdf");
    fs::copy_file(a, copy_a, fs::copy_options::overwrite_existing);
    fs::copy_file(b, copy_b, fs::copy_options::overwrite_existing);
    std::promise<bool> done;
    const auto start = std::chrono::steady_clock::now();
    dispatcher.invoke("compare_pdfs", {{"pathA", copy_a.string()}, {"pathB", copy_b.string()}},
                      [&](bool resolved, const std::string& json) {
                        if (!resolved) std::fprintf(stderr, "%s\n", json.c_str());
                        done.set_value(resolved);
                      });
    if (!done.get_future().get()) return 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == 0)
      first = seconds;
    else
      best = std::min(best, seconds);
    fs::remove(copy_a);
    fs::remove(copy_b);
  }
  std::printf("compare_pdfs, %u engine instances: first call %.3f s, later calls best %.3f s\n",
              static_cast<unsigned>(quiva::engine_instance_count()), first, best);
  return 0;
}
