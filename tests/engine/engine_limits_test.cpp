// The engine's limits, each in a probe process of its own (tests/engine/support/engine_probe):
// the call budget, set through QUIVA_ENGINE_CALL_BUDGET_MS (read once per process), and the
// address space the engine reserves for its memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/fpdf_types.h"
#include "support/test_files.h"

namespace {

using quiva::testing_support::RunResult;

// Runs engine_probe with `args`, the budget variable set to `budget_ms` (unset when empty)
// and RLIMIT_AS at `address_limit` bytes when given.
RunResult run_probe(const std::vector<std::string>& args, const std::string& budget_ms,
                    std::optional<rlim_t> address_limit = std::nullopt) {
  const char* dir = std::getenv("QUIVA_BIN_DIR");
  const std::string probe = std::string(dir && *dir ? dir : QUIVA_BIN_DIR) + "/engine_probe";
  return quiva::testing_support::run_program(
      probe, args,
      {.env = {{"QUIVA_ENGINE_CALL_BUDGET_MS", budget_ms}},
       .stderr_to = quiva::testing_support::Stderr::kInherited,
       .address_limit = address_limit});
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
  const RunResult run = run_probe({"render", kSharedKids}, "1000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(field(run.output, "first"), "failed") << run.output;
  EXPECT_EQ(field(run.output, "error"), std::to_string(QUIVA_ENGINE_ERR_TIMEOUT)) << run.output;
  // Generous: the budget plus the recovery, far below the 90 s of the unbounded walk.
  EXPECT_LT(std::stol("0" + field(run.output, "ms")), 20000) << run.output;
  EXPECT_EQ(field(run.output, "second"), "ok") << run.output;
}

// Healthy calls run well inside a short budget, and 0 turns the budget off; a value that is
// not a number falls back to the default.
TEST(EngineBudget, HealthyCallsPassUnderAnyBudget) {
  for (const char* budget : {"1000", "0", "not-a-number", ""}) {
    SCOPED_TRACE(budget);
    const RunResult run = run_probe({"open"}, budget);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(field(run.output, "open"), "ok") << run.output;
    EXPECT_EQ(field(run.output, "error"), std::to_string(FPDF_ERR_SUCCESS)) << run.output;
  }
}

// Below the engine's reservation (4 GiB and a little, plus the process's own) every call fails
// with the engine's own code for it, not as an unknown error; a limit that leaves room for the
// reservation works.
TEST(EngineAddressSpace, ReportsAReservationThatDoesNotFit) {
  const rlim_t gib = rlim_t{1} << 30;
  const RunResult tight = run_probe({"open"}, "", 3 * gib);
  ASSERT_EQ(tight.status, 0) << tight.output;
  EXPECT_EQ(field(tight.output, "open"), "failed") << tight.output;
  EXPECT_EQ(field(tight.output, "error"), std::to_string(QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE))
      << tight.output;

  const RunResult roomy = run_probe({"open"}, "", 6 * gib);
  ASSERT_EQ(roomy.status, 0) << roomy.output;
  EXPECT_EQ(field(roomy.output, "open"), "ok") << roomy.output;
}

}  // namespace
