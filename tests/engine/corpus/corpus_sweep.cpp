// Opens every PDF of a folder through the engine and renders its first page, each file in a
// child process with a time limit. A file may fail to open or render with an error; the
// sweep fails when a child crashes or runs out of time.
//
// usage: engine_corpus_sweep FOLDER [SECONDS_PER_FILE]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_api.h"

namespace fs = std::filesystem;

namespace {

enum Outcome { kRendered = 0, kRefused = 2, kPageFailed = 3 };

struct Reader {
  std::FILE* file;
  static int get_block(void* param, unsigned long pos, unsigned char* buf, unsigned long n) {
    auto* self = static_cast<Reader*>(param);
    if (std::fseek(self->file, static_cast<long>(pos), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, self->file) == n ? 1 : 0;
  }
};

// The child's work: open, load page 0, render it at 72 dpi (at most 2000 px a side).
int sweep_one(const engine_test::Api& api, const fs::path& path) {
  Reader reader{std::fopen(path.c_str(), "rb")};
  if (!reader.file) return kRefused;
  std::fseek(reader.file, 0, SEEK_END);
  FPDF_FILEACCESS access{static_cast<unsigned long>(std::ftell(reader.file)), &Reader::get_block,
                         &reader};
  FPDF_DOCUMENT doc = api.FPDF_LoadCustomDocument(&access, nullptr);
  if (!doc) return kRefused;
  int result = kPageFailed;
  if (api.FPDF_GetPageCount(doc) > 0) {
    if (FPDF_PAGE page = api.FPDF_LoadPage(doc, 0)) {
      double w = api.FPDF_GetPageWidthF(page), h = api.FPDF_GetPageHeightF(page);
      const double scale = std::min(1.0, 2000.0 / std::max({w, h, 1.0}));
      const int pw = std::max(1, static_cast<int>(w * scale)),
                ph = std::max(1, static_cast<int>(h * scale));
      if (FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(pw, ph, FPDFBitmap_BGRA, nullptr, 0)) {
        api.FPDFBitmap_FillRect(bmp, 0, 0, pw, ph, 0xFFFFFFFF);
        api.FPDF_RenderPageBitmap(bmp, page, 0, 0, pw, ph, 0, FPDF_ANNOT);
        // A trap, or a render stopped by the engine's call budget, is not a rendered page.
        const unsigned long error = api.FPDF_GetLastError();
        if (error != FPDF_ERR_UNKNOWN && error != QUIVA_ENGINE_ERR_TIMEOUT) result = kRendered;
        api.FPDFBitmap_Destroy(bmp);
      }
      api.FPDF_ClosePage(page);
    }
  }
  api.FPDF_CloseDocument(doc);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [SECONDS_PER_FILE]\n", argv[0]);
    return 2;
  }
  const unsigned limit = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20;
  std::string error;
  const engine_test::Api* api = engine_test::api(&error);
  if (!api) {
    std::fprintf(stderr, "cannot bind %s: %s\n", engine_test::library_path().c_str(),
                 error.c_str());
    return 1;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(argv[1], ec))
    if (e.is_regular_file()) files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 1;
  }
  std::sort(files.begin(), files.end());

  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::map<pid_t, fs::path> running;
  size_t next = 0, rendered = 0, refused = 0, page_failed = 0;
  std::vector<std::string> bad;
  while (next < files.size() || !running.empty()) {
    while (next < files.size() && running.size() < workers) {
      std::fflush(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        // The limit is on the file's own processor time, which a loaded machine does not
        // stretch (a busy loop ends by SIGXCPU); a child blocked without using the processor
        // ends by the far longer wall-clock alarm.
        const rlimit cpu{limit, limit + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        alarm(limit * 10);
        // PDFium's own messages are not the sweep's concern.
        std::freopen("/dev/null", "w", stderr);
        _exit(sweep_one(*api, files[next]));
      }
      if (pid < 0) {
        std::perror("fork");
        return 1;
      }
      running[pid] = files[next++];
    }
    int status = 0;
    pid_t done = waitpid(-1, &status, 0);
    if (done < 0) break;
    const fs::path file = running[done];
    running.erase(done);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRendered) {
      ++rendered;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused) {
      ++refused;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kPageFailed) {
      ++page_failed;
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
      bad.push_back(file.filename().string() + ": no answer within " + std::to_string(limit) +
                    " s of processor time");
    } else if (WIFSIGNALED(status) &&
               (WTERMSIG(status) == SIGALRM || WTERMSIG(status) == SIGKILL)) {
      bad.push_back(file.filename().string() + ": no answer within " + std::to_string(limit * 10) +
                    " s");
    } else if (WIFSIGNALED(status)) {
      bad.push_back(file.filename().string() + ": crashed (" + strsignal(WTERMSIG(status)) + ")");
    } else {
      bad.push_back(file.filename().string() + ": exit " + std::to_string(WEXITSTATUS(status)));
    }
  }
  for (const auto& b : bad) std::printf("FAIL %s\n", b.c_str());
  std::printf(
      "corpus: %zu files: %zu rendered, %zu refused with an error, %zu without a drawable "
      "first page, %zu crashed or hung\n",
      files.size(), rendered, refused, page_failed, bad.size());
  return bad.empty() ? 0 : 1;
}
