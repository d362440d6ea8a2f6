// A small program the binding tests run in a folder of their own, so that the library search
// (registered folders, the executable's folder, the dynamic linker's search) and the
// once-per-process rules are seen from a fresh process.
//
// Arguments are steps, run in order; each prints one line:
//   register DIR[,DIR...]   register_pdfium_dir with that list
//   bind                    "bound <library path> id=<fake id> init=<FPDF_InitLibrary calls>"
//                           or "unavailable"
//   copy SRC DST            copies a file (to add a library after a failed binding)
//   lock-free               after the steps so far, whether another thread can take the lock
//                           within 5 s: "free" or "held"
//   load FILE               load_pdf_with_repair: "ok pages=N" or "error <message>", then
//                           " open=<documents the fake still has open>"
//   load-locked FILE        the same while this thread already holds the PDFium lock
//   load-other-holds FILE   load while another thread holds the PDFium lock: "ok pages=N",
//                           "error <message>", or "blocked" when the load waited for the lock
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/engine/loader.h"
#include "pdf/engine/pdfium.h"

namespace {

template <typename T>
T fake_query(const quiva::PdfiumApi& api, const char* name, T fallback) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(api.FPDF_GetPageCount), &info) == 0) return fallback;
  void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return fallback;
  auto* fn = reinterpret_cast<T (*)()>(dlsym(lib, name));
  T value = fn != nullptr ? fn() : fallback;
  dlclose(lib);
  return value;
}

std::string describe_binding() {
  std::optional<quiva::PdfiumGuard> guard = quiva::lock_pdfium();
  if (!guard) return "unavailable";
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(guard->api().FPDF_GetPageCount), &info);
  std::ostringstream out;
  out << "bound " << (info.dli_fname ? info.dli_fname : "?")
      << " id=" << fake_query<int>(guard->api(), "quiva_fake_pdfium_id", 0)
      << " init=" << fake_query<int>(guard->api(), "quiva_fake_pdfium_init_calls", -1);
  return out.str();
}

std::string open_documents() {
  std::optional<quiva::PdfiumGuard> guard = quiva::lock_pdfium();
  if (!guard) return "-";
  return std::to_string(fake_query<int>(guard->api(), "quiva_fake_pdfium_open_documents", -1));
}

std::string describe_load(const std::string& file) {
  auto doc = quiva::load_pdf_with_repair(file);
  std::string line;
  if (doc) {
    line = "ok pages=" + std::to_string((*doc)->getAllPages().size());
  } else {
    line = "error " + doc.error().message();
  }
  return line + " open=" + open_documents();
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& step = args[i];
    const auto next = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "missing argument after %s\n", step.c_str());
        std::exit(2);
      }
      return args[++i];
    };
    std::string line;
    if (step == "register") {
      quiva::register_pdfium_dir(split_list(next()));
      line = "registered";
    } else if (step == "bind") {
      line = describe_binding();
    } else if (step == "copy") {
      const std::string from = next();
      const std::string to = next();
      std::error_code ec;
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
      line = ec ? "copy failed: " + ec.message() : "copied";
    } else if (step == "lock-free") {
      auto taken = std::async(std::launch::async, [] {
        std::optional<quiva::PdfiumGuard> guard = quiva::lock_pdfium();
        return true;
      });
      line = taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? "free" : "held";
      if (line == "held") {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        std::_Exit(0);  // the waiting thread can never finish
      }
    } else if (step == "load") {
      line = describe_load(next());
    } else if (step == "load-locked") {
      const std::string file = next();
      std::optional<quiva::PdfiumGuard> outer = quiva::lock_pdfium();
      line = (outer ? "" : "(unlocked) ") + describe_load(file);
    } else if (step == "load-other-holds") {
      const std::string file = next();
      std::promise<void> held;
      std::promise<void> release;
      std::thread holder([&] {
        std::optional<quiva::PdfiumGuard> guard = quiva::lock_pdfium();
        held.set_value();
        release.get_future().wait();
      });
      held.get_future().wait();
      auto loaded = std::async(std::launch::async, [&] {
        auto doc = quiva::load_pdf_with_repair(file);
        return doc ? "ok pages=" + std::to_string((*doc)->getAllPages().size())
                   : "error " + doc.error().message();
      });
      if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::printf("blocked\n");
        std::fflush(stdout);
        std::_Exit(0);
      }
      line = loaded.get();
      release.set_value();
      holder.join();
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
