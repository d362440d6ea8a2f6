// A child for the process-runner tests. The first argument picks what it does:
//   args A B ...      prints each argument on its own line
//   env NAME          prints the variable's value, or "<unset>"
//   pwd               prints the current folder
//   stdin             prints how many bytes standard input holds
//   fds               prints the open descriptors, one per line
//   exit N            writes "bye" to standard error and exits with N
//   flood BYTES       writes BYTES to standard error and to standard output, interleaved
//   never-end         prints "ready" and sleeps for ever
//   ignore-term       ignores SIGTERM, prints "ready" and sleeps for ever
//   die-signal        ends itself by SIGUSR1
//   json-lines N MS   prints N progress lines MS apart, each in two writes, then a last line
//                     without a newline
//   close-and-wait MS closes its output, sleeps MS and exits with 3
//   pid-forever       prints its process id and sleeps for ever
//   record FILE ARG   writes ARG into FILE (an opener's handler in the desktop tests)
//   spawn FIXTURE     runs "FIXTURE pid-forever" through the runner and prints "<own pid>
//                     <child's pid>" (for the parent-death test), then waits for it
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"

namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) std::exit(5);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void sleep_ms(long ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

[[noreturn]] void sleep_for_ever() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) write_all(1, std::string(argv[i]) + "\n");
  } else if (mode == "env" && argc == 3) {
    const char* v = std::getenv(argv[2]);
    write_all(1, v ? v : "<unset>");
  } else if (mode == "pwd") {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return 4;
    write_all(1, buffer);
  } else if (mode == "stdin") {
    char buffer[4096];
    long total = 0;
    ssize_t n;
    while ((n = ::read(0, buffer, sizeof buffer)) > 0) total += n;
    if (n < 0) return 4;
    write_all(1, std::to_string(total));
  } else if (mode == "fds") {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 4;
    const int own = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
      write_all(1, std::string(e->d_name) + "\n");
    }
    ::closedir(dir);
  } else if (mode == "exit" && argc == 3) {
    write_all(2, "bye");
    return std::atoi(argv[2]);
  } else if (mode == "flood" && argc == 3) {
    long left = std::atol(argv[2]);
    const std::string chunk(4096, 'x');
    while (left > 0) {
      std::string_view piece(chunk.data(), static_cast<std::size_t>(std::min<long>(left, 4096)));
      write_all(2, piece);
      write_all(1, piece);
      left -= static_cast<long>(piece.size());
    }
  } else if (mode == "never-end") {
    write_all(1, "ready\n");
    sleep_for_ever();
  } else if (mode == "ignore-term") {
    ::signal(SIGTERM, SIG_IGN);
    write_all(1, "ready\n");
    sleep_for_ever();
  } else if (mode == "die-signal") {
    ::raise(SIGUSR1);
    return 4;
  } else if (mode == "json-lines" && argc == 4) {
    const int n = std::atoi(argv[2]);
    const long ms = std::atol(argv[3]);
    for (int i = 1; i <= n; ++i) {
      const std::string line = "{\"progress\":{\"current_page\":" + std::to_string(i) +
                               ",\"total_pages\":" + std::to_string(n) + "}}";
      write_all(1, std::string_view(line).substr(0, 10));
      sleep_ms(ms / 2);
      write_all(1, std::string_view(line).substr(10));
      write_all(1, i % 2 == 0 ? "\r\n" : "\n");
      sleep_ms(ms / 2);
    }
    write_all(1, "{\"success\":true}");
  } else if (mode == "close-and-wait" && argc == 3) {
    ::close(1);
    ::close(2);
    sleep_ms(std::atol(argv[2]));
    return 3;
  } else if (mode == "pid-forever") {
    write_all(1, std::to_string(::getpid()) + "\n");
    sleep_for_ever();
  } else if (mode == "record" && argc == 4) {
    const std::string partial = std::string(argv[2]) + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (f == nullptr) return 4;
    std::fputs(argv[3], f);
    std::fclose(f);
    // Renamed into place, so that a reader never sees half of it.
    return std::rename(partial.c_str(), argv[2]) == 0 ? 0 : 4;
  } else if (mode == "spawn" && argc == 3) {
    quiva::ProcessSpec spec;
    spec.program = argv[2];
    spec.args = {"pid-forever"};
    spec.on_stdout_line = [](std::string_view line) {
      write_all(1, std::to_string(::getpid()) + " " + std::string(line) + "\n");
      return quiva::LineAction::Continue;
    };
    auto outcome = quiva::run_process(spec);
    return outcome ? 0 : 4;
  } else {
    return 2;
  }
  return 0;
}
