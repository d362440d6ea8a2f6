// The page assembly, splitting, deletion and rotation tests: their fixture PDFs (flat_pdf of
// support/pdf_builder.h) and readers of the results through the object library and the tools.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/engine/pdfium.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva::pages_test {

using testing_support::ScratchDir;

using testing_support::flat_pdf;
using testing_support::have_tool;
using testing_support::page_width;
using testing_support::pdf_from_objects;
using testing_support::read_file;
using testing_support::run_shell;
using testing_support::stream_object;
using testing_support::write_file;

inline std::shared_ptr<QPDF> load(const std::string& path) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

// The pages of a result, named by the fixture page they came from (see page_width); a page of
// any other width gives its width negated.
inline std::vector<int> page_ids(const std::string& path) {
  std::vector<int> ids;
  auto pdf = load(path);
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    QPDFObjectHandle box = page.getKey("/MediaBox");
    const double w = box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue();
    const int id = static_cast<int>(w) - 100;
    ids.push_back(id >= 1 && id < 100000 && w == static_cast<int>(w) ? id : -static_cast<int>(w));
  }
  return ids;
}

// Passes `qpdf --check` (warnings count as failures) when the qpdf program is installed.
inline void expect_qpdf_check(const std::string& path) {
  if (!have_tool("qpdf")) return;
  const auto r = testing_support::run_shell("qpdf --check " + testing_support::quote(path),
                                            {.stderr_to = testing_support::Stderr::kMerged});
  EXPECT_TRUE(r.ok()) << "qpdf --check " << path << ":\n" << r.output;
}

// The text of page k (1-based) as pdftotext reads it, trimmed; nullopt without the tool.
inline std::optional<std::string> page_text(const std::string& path, int k) {
  if (!have_tool("pdftotext")) return std::nullopt;
  const std::string n = std::to_string(k);
  std::string out = testing_support::run_shell("pdftotext -f " + n + " -l " + n + " " +
                                                   testing_support::quote(path) + " -",
                                               {.stderr_to = testing_support::Stderr::kDiscarded})
                        .output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\f' || out.back() == ' '))
    out.pop_back();
  return out;
}

inline mode_t file_mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Binds the engine from the build's bin folder; skips the test while the library is missing.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string lib = std::string(QUIVA_BIN_DIR) + "/libpdfium.so";
    if (!std::filesystem::exists(lib)) GTEST_SKIP() << "the engine is not built yet: " << lib;
    register_pdfium_dir({QUIVA_BIN_DIR});
    ASSERT_TRUE(lock_pdfium().has_value()) << "the engine at " << lib << " cannot be bound";
  }
  ScratchDir dir;
};

}  // namespace quiva::pages_test
