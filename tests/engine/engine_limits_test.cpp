// The engine's limits, each in a probe process of its own (tests/engine/support/engine_probe):
// the call budget, set through QUIVA_ENGINE_CALL_BUDGET_MS (read once per process), and the
// address space the engine reserves for its memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/fpdf_types.h"

namespace {

struct ProbeRun {
  int status = -1;
  std::string out;
};

// Runs engine_probe with `args`, the budget variable set to `budget_ms` (unset when empty)
// and RLIMIT_AS at `address_limit` bytes when given.
ProbeRun run_probe(const std::vector<std::string>& args, const std::string& budget_ms,
                   std::optional<rlim_t> address_limit = std::nullopt) {
  const char* dir = std::getenv("QUIVA_BIN_DIR");
  const std::string probe = std::string(dir && *dir ? dir : QUIVA_BIN_DIR) + "/engine_probe";
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (budget_ms.empty())
      unsetenv("QUIVA_ENGINE_CALL_BUDGET_MS");
    else
      setenv("QUIVA_ENGINE_CALL_BUDGET_MS", budget_ms.c_str(), 1);
    if (address_limit) {
      const rlimit lim{*address_limit, *address_limit};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(90);
    }
    std::vector<char*> argv{const_cast<char*>(probe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(probe.c_str(), argv.data());
    _exit(91);
  }
  close(fds[1]);
  ProbeRun run;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

std::string field(const std::string& out, const std::string& key) {
  const size_t at = out.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size() + 1;
  return out.substr(begin, out.find_first_of(" \n", begin) - begin);
}

const std::string kSharedKids =
    std::string(QUIVA_SOURCE_DIR) + "/tests/corpus/qpdf/shared-unnamed-field.pdf";

// A form whose field tree lists the same kids twice makes PDFium walk it for about 90 s. With
// a budget of 1 s the call fails with the engine's timeout code, long before that, and the
// next call, on a fresh instance, renders a healthy page.
TEST(EngineBudget, StopsARunawayCallAndRecovers) {
  const ProbeRun run = run_probe({"render", kSharedKids}, "1000");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(field(run.out, "first"), "failed") << run.out;
  EXPECT_EQ(field(run.out, "error"), std::to_string(QUIVA_ENGINE_ERR_TIMEOUT)) << run.out;
  // Generous: the budget plus the recovery, far below the 90 s of the unbounded walk.
  EXPECT_LT(std::stol("0" + field(run.out, "ms")), 20000) << run.out;
  EXPECT_EQ(field(run.out, "second"), "ok") << run.out;
}

// Healthy calls run well inside a short budget, and 0 turns the budget off; a value that is
// not a number falls back to the default.
TEST(EngineBudget, HealthyCallsPassUnderAnyBudget) {
  for (const char* budget : {"1000", "0", "not-a-number", ""}) {
    SCOPED_TRACE(budget);
    const ProbeRun run = run_probe({"open"}, budget);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(field(run.out, "open"), "ok") << run.out;
    EXPECT_EQ(field(run.out, "error"), std::to_string(FPDF_ERR_SUCCESS)) << run.out;
  }
}

// Below the engine's reservation (4 GiB and a little, plus the process's own) every call fails
// with the engine's own code for it, not as an unknown error; a limit that leaves room for the
// reservation works.
TEST(EngineAddressSpace, ReportsAReservationThatDoesNotFit) {
  const rlim_t gib = rlim_t{1} << 30;
  const ProbeRun tight = run_probe({"open"}, "", 3 * gib);
  ASSERT_TRUE(WIFEXITED(tight.status) && WEXITSTATUS(tight.status) == 0) << tight.out;
  EXPECT_EQ(field(tight.out, "open"), "failed") << tight.out;
  EXPECT_EQ(field(tight.out, "error"), std::to_string(QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE))
      << tight.out;

  const ProbeRun roomy = run_probe({"open"}, "", 6 * gib);
  ASSERT_TRUE(WIFEXITED(roomy.status) && WEXITSTATUS(roomy.status) == 0) << roomy.out;
  EXPECT_EQ(field(roomy.out, "open"), "ok") << roomy.out;
}

}  // namespace
