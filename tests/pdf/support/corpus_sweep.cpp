// Loads every file of $QUIVA_CORPUS/qpdf/ through load_pdf_with_repair, each in a child
// process with a time limit and a temporary folder of its own. Each file must either load or
// fail with a non-empty message; none may crash, hang or leave a quiva_* repair copy behind.
// Prints a summary and exits non-zero on any such fault.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pdf/engine/loader.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(30);

struct Job {
  std::string file;
  std::string tmpdir;
  pid_t pid = -1;
  int out = -1;  // read end of the child's result pipe
  std::chrono::steady_clock::time_point started;
  bool killed = false;
};

// In the child: one line "direct", "repaired" or "failed <message>".
[[noreturn]] void run_child(const Job& job, int out) {
  setenv("TMPDIR", job.tmpdir.c_str(), 1);
  quiva::LoadRoute route = quiva::LoadRoute::Direct;
  auto doc = quiva::load_pdf_with_repair(job.file, &route);
  std::string line;
  if (doc) {
    line = route == quiva::LoadRoute::Direct ? "direct" : "repaired";
  } else {
    line = "failed " + doc.error().message().substr(0, 400);
  }
  line += "\n";
  (void)!write(out, line.data(), line.size());
  _exit(0);
}

std::string read_all(int fd) {
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("quiva_", 0) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace

int main() {
  const char* corpus_env = std::getenv("QUIVA_CORPUS");
  if (corpus_env == nullptr || *corpus_env == '\0') {
    std::fprintf(stderr, "QUIVA_CORPUS is not set\n");
    return 1;
  }
  const fs::path corpus = fs::path(corpus_env) / "qpdf";
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(corpus, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
      files.push_back(entry.path().string());
    }
  }
  if (ec || files.empty()) {
    std::fprintf(stderr, "no PDF files in %s\n", corpus.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());

  char root_template[] = "/tmp/quiva-corpus-XXXXXX";
  const char* root = mkdtemp(root_template);
  if (root == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }

  const unsigned parallel = std::max(2u, std::thread::hardware_concurrency());
  std::size_t next = 0, direct = 0, repaired = 0, failed = 0;
  std::vector<std::string> faults;
  std::map<std::string, int> causes;
  std::vector<Job> running;
  std::fflush(stdout);

  while (next < files.size() || !running.empty()) {
    while (next < files.size() && running.size() < parallel) {
      Job job;
      job.file = files[next];
      job.tmpdir = std::string(root) + "/" + std::to_string(next);
      ++next;
      fs::create_directory(job.tmpdir, ec);
      int fds[2];
      if (pipe(fds) != 0) {
        std::perror("pipe");
        return 1;
      }
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("fork");
        return 1;
      }
      if (pid == 0) {
        close(fds[0]);
        run_child(job, fds[1]);
      }
      close(fds[1]);
      job.pid = pid;
      job.out = fds[0];
      job.started = std::chrono::steady_clock::now();
      running.push_back(std::move(job));
    }

    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      const pid_t done = waitpid(it->pid, &status, WNOHANG);
      if (done == 0) {
        if (!it->killed && std::chrono::steady_clock::now() - it->started > kTimeLimit) {
          kill(it->pid, SIGKILL);
          it->killed = true;
        }
        ++it;
        continue;
      }
      const std::string name = fs::path(it->file).filename().string();
      const std::string line = read_all(it->out);
      close(it->out);
      if (it->killed) {
        faults.push_back(name + ": hung (killed after the time limit)");
      } else if (WIFSIGNALED(status)) {
        faults.push_back(name + ": crashed with signal " + std::to_string(WTERMSIG(status)));
      } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty()) {
        faults.push_back(name + ": child ended without a result (status " + std::to_string(status) +
                         ")");
      } else if (line.rfind("direct", 0) == 0) {
        ++direct;
      } else if (line.rfind("repaired", 0) == 0) {
        ++repaired;
        std::printf("repaired: %s\n", name.c_str());
      } else {
        std::string message = line.substr(std::strlen("failed "));
        while (!message.empty() && message.back() == '\n') message.pop_back();
        if (message.empty()) {
          faults.push_back(name + ": failed with an empty message");
        } else {
          ++failed;
          std::printf("failed: %s: %s\n", name.c_str(), message.c_str());
          const auto end = message.rfind("); ");
          const auto unavailable = message.find(") and pdfium bindings unavailable");
          causes[unavailable != std::string::npos ? std::string("pdfium unavailable")
                 : end != std::string::npos
                     ? message.substr(end + 3, message.find(':', end + 3) - end - 3)
                     : std::string("other")]++;
        }
      }
      for (const std::string& left : leftovers(it->tmpdir)) {
        faults.push_back(name + ": left " + left + " in the temporary folder");
      }
      fs::remove_all(it->tmpdir, ec);
      it = running.erase(it);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fs::remove_all(root, ec);

  for (const std::string& fault : faults) std::printf("FAULT: %s\n", fault.c_str());
  std::printf("corpus: %zu files: %zu loaded directly, %zu repaired, %zu failed with an error\n",
              files.size(), direct, repaired, failed);
  for (const auto& [cause, count] : causes)
    std::printf("  failures by cause: %s: %d\n", cause.c_str(), count);
  std::printf("%zu passed, %zu failed\n", files.size() - faults.size(), faults.size());
  return faults.empty() ? 0 : 1;
}
