// The loopback fake of the maker's service (tests/services/fake_service.py) for one test: started
// on a free port, driven through its /test/ endpoints, stopped by closing its input.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/http_client.h"
#include "support/test_files.h"

namespace quiva::testing_support {

// tests/services/fake_service.py on a free loopback port, stopped by closing its input.
class FakeService {
 public:
  FakeService() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const std::string script = std::string(QUIVA_SOURCE_DIR) + "/tests/services/fake_service.py";
      ::execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("the fake service did not start");
    origin_ = "http://127.0.0.1:" + line;
  }
  ~FakeService() {
    ::close(input_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& origin() const { return origin_; }
  // The policy that lets tests use plain http to loopback.
  static http::Policy policy() { return {.allow_plain_loopback = true}; }

  // The browser's part: the authorize page's redirect, not followed.
  std::string authorize(const std::string& url) const {
    auto r = run_program("python3", {"-c", R"(
import sys, urllib.request
class Stop(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *a): return None
try:
    urllib.request.build_opener(Stop).open(sys.argv[1])
except urllib.error.HTTPError as e:
    print(e.headers["Location"])
)",
                                     url});
    return r.lines.empty() ? "" : r.lines[0];
  }
  void set(const std::string& json) const {
    run_program("python3", {"-c",
                            "import sys, urllib.request; urllib.request.urlopen(urllib.request."
                            "Request(sys.argv[1], data=sys.argv[2].encode()))",
                            origin_ + "/test/set", json});
  }
  std::vector<std::string> log() const {
    return run_program("python3", {"-c",
                                   "import sys, urllib.request; "
                                   "print(urllib.request.urlopen(sys.argv[1]).read().decode())",
                                   origin_ + "/test/log"})
        .lines;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string origin_;
};

}  // namespace quiva::testing_support
