// ocr-process: makes a scanned PDF searchable.
//
//   ocr-process INPUT OUTPUT [--lang eng+ita] [--dpi 150]
//
// Each page is rendered through the engine at the given resolution, recognised with Tesseract
// and given an invisible text layer over its unchanged content; the document is written to
// OUTPUT through a temporary file (OUTPUT may be INPUT). Pages are rendered by a few engine
// instances of the pool side by side and recognised in parallel, one Tesseract instance per
// worker; the output has them in page order.
//
// Standard output carries one JSON object per line, flushed at once:
//   {"progress":{"current_page":k,"total_pages":n,"status":"..."}}   as each page is done
//   {"success":true,"pages_processed":n,"output_path":"..."}          at the end
//   {"error":"..."}                                                    on failure (exit 1)
// Tesseract's own messages go to standard error.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <nlohmann/json.hpp>

#include "core/path_policy.h"
#include "pdf/content/output.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/session.h"
#include "pdf/objects/qpdf_util.h"
#include "pdf/ocr/text_layer.h"

namespace {

using json = nlohmann::ordered_json;
using namespace quiva;

// Engine instances that render pages at once: rendering takes a small part of the time of a
// page's recognition, so a few keep every Tesseract worker fed.
constexpr std::size_t kRenderers = 3;

std::mutex output_mutex;

void emit(const json& line) {
  const std::lock_guard<std::mutex> lock(output_mutex);
  const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void fail_with(const std::string& message) {
  emit(json{{"error", message}});
  std::exit(1);
}

struct Options {
  std::string input;
  std::string output;
  std::string language = "eng";
  float dpi = 150;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--lang" || arg == "--dpi") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--lang") {
        o.language = value;
      } else {
        char* end = nullptr;
        const double dpi = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(dpi >= 30 && dpi <= 600)) return std::nullopt;
        o.dpi = static_cast<float>(dpi);
      }
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || o.language.empty()) return std::nullopt;
  o.input = positional[0];
  o.output = positional[1];
  return o;
}

// A bounded queue of rendered pages: the renderer waits while it is full, so memory holds only
// a few pages' images whatever the document's length.
class PageQueue {
 public:
  explicit PageQueue(std::size_t limit) : limit_(limit) {}

  void push(std::uint32_t index, GreyPage page) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return items_.size() < limit_ || stopped_; });
    if (stopped_) return;
    items_.emplace_back(index, std::move(page));
    ready_.notify_one();
  }

  // The next page, or nothing once closed and empty (or stopped).
  std::optional<std::pair<std::uint32_t, GreyPage>> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_ || stopped_; });
    if (stopped_ || items_.empty()) return std::nullopt;
    auto item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return item;
  }

  void close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::pair<std::uint32_t, GreyPage>> items_;
  std::size_t limit_;
  bool closed_ = false;
  bool stopped_ = false;
};

std::vector<OcrWord> recognise(tesseract::TessBaseAPI& engine, const GreyPage& page, float dpi) {
  engine.SetImage(page.pixels.data(), static_cast<int>(page.width), static_cast<int>(page.height),
                  1, static_cast<int>(page.width));
  engine.SetSourceResolution(static_cast<int>(dpi));
  std::vector<OcrWord> words;
  if (engine.Recognize(nullptr) != 0) return words;
  std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
  if (!it) return words;
  do {
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || text[0] == '\0') continue;
    OcrWord word;
    word.text = text.get();
    if (!it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom))
      continue;
    words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  engine.Clear();
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  // Parallel pages, not parallel work inside one page: Tesseract's OpenMP threads only compete
  // with the workers (and spin for long on a busy machine). The OpenMP runtime reads its limit
  // when it is loaded, before main, so the program starts itself again with the limit set.
  if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
    // Without a new image the run goes on, only slower.
  }
  const auto options = read_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "uso: ocr-process INPUT OUTPUT [--lang eng] [--dpi 150]\n");
    return 2;
  }
  auto input = check_read_path(options->input);
  if (!input) fail_with(input.error().message());
  auto output = check_write_path(options->output);
  if (!output) fail_with(output.error().message());

  // Up to kRenderers engine instances render pages side by side (a setting of the
  // environment wins); the pool makes them on first use.
  setenv("QUIVA_ENGINE_INSTANCES", std::to_string(kRenderers).c_str(), 0);
  auto opened = open_engine_session_at(*input);
  if (!opened) fail_with(opened.error().message());
  std::optional<EngineSession> session(std::move(*opened));
  const int count = session->api().FPDF_GetPageCount(session->doc.get());
  if (count <= 0) fail_with("Il PDF non ha pagine");
  const auto total = static_cast<std::uint32_t>(count);

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = std::min<unsigned>({cores, total, 8u});
  const auto render_threads =
      static_cast<unsigned>(std::min<std::size_t>({engine_instance_count(), kRenderers, workers}));

  // The first worker's engine is made here, so that a missing language fails before a page is
  // rendered; each further worker makes its own while the first pages are rendered (loading a
  // language takes a while).
  const auto make_engine = [&]() -> std::unique_ptr<tesseract::TessBaseAPI> {
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(nullptr, options->language.c_str(), tesseract::OEM_DEFAULT) != 0)
      return nullptr;
    engine->SetPageSegMode(tesseract::PSM_AUTO_OSD);
    return engine;
  };
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines(workers);
  engines[0] = make_engine();
  if (!engines[0])
    fail_with("Lingua OCR non disponibile: " + options->language +
              " (installare il pacchetto tesseract-ocr-<lingua>)");

  std::vector<OcrPage> pages(total);
  PageQueue queue(workers * 2);
  std::mutex done_mutex;
  std::uint32_t done = 0;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) {
    threads.emplace_back([&, i] {
      // A worker whose engine cannot be made leaves the pages to the others.
      if (!engines[i]) engines[i] = make_engine();
      if (!engines[i]) return;
      tesseract::TessBaseAPI& engine = *engines[i];
      while (auto item = queue.pop()) {
        const auto& [index, image] = *item;
        OcrPage page{index, image.width, image.height, recognise(engine, image, options->dpi)};
        std::uint32_t finished = 0;
        {
          const std::lock_guard<std::mutex> lock(done_mutex);
          pages[index] = std::move(page);
          finished = ++done;
        }
        emit(json{{"progress",
                   {{"current_page", finished},
                    {"total_pages", total},
                    {"status", "Pagina " + std::to_string(index + 1) + " di " +
                                   std::to_string(total) + " riconosciuta"}}}});
      }
    });
  }

  // Rendering: this thread with its session, and each further renderer with a session of its
  // own, an engine instance of the pool each, taking the next page to render in turn.
  std::atomic<std::uint32_t> next{0};
  std::mutex error_mutex;
  std::optional<std::string> render_error;
  const auto render_pages = [&](EngineSession& own) {
    for (std::uint32_t index = next++; index < total; index = next++) {
      auto image = render_grey_page(own, index, options->dpi);
      if (!image) {
        const std::lock_guard<std::mutex> lock(error_mutex);
        if (!render_error) render_error = image.error().message();
        next = total;
        queue.stop();
        return;
      }
      queue.push(index, std::move(*image));
    }
  };
  std::vector<std::thread> renderers;
  for (unsigned i = 1; i < render_threads; ++i) {
    renderers.emplace_back([&] {
      // Without an instance of its own the thread leaves the pages to the others.
      auto own = open_engine_session_at(*input);
      if (own) render_pages(*own);
    });
  }
  render_pages(*session);
  session.reset();  // the engine is not needed for writing
  for (std::thread& t : renderers) t.join();
  queue.close();
  for (std::thread& t : threads) t.join();
  if (render_error) fail_with(*render_error);
  engines.clear();

  auto pdf = qpdf_load_file(*input);
  if (!pdf) fail_with(pdf.error().message());
  if (auto added = add_text_layers(**pdf, pages); !added) fail_with(added.error().message());
  if (auto saved = save_document_via_temp_file(*output, **pdf); !saved)
    fail_with("Salvataggio fallito: " + saved.error().message());
  emit(json{{"success", true}, {"pages_processed", total}, {"output_path", *output}});
  return 0;
}
