// Small PDFs for the page assembly, splitting, deletion and rotation tests, written from text
// with computed cross-reference offsets, and readers of the results through the object library.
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
#include "support/scratch_dir.h"

namespace quiva::pages_test {

using testing_support::ScratchDir;

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testing_support::pdf_from_objects;
using testing_support::stream_object;

// The width that tells page k (1-based) of a fixture apart: 100 + k points.
inline int page_width(int k) { return 100 + k; }

// A flat document of `n` pages; page k (1-based) has the media box [0 0 page_width(first+k-1)
// 200] and shows the text "Page {first+k-1}". `page_extra` adds entries to each page dictionary
// (such as "/Rotate 90"), `pages_extra` to the Pages node.
inline std::string flat_pdf(int n, const std::vector<std::string>& page_extra = {},
                            const std::string& pages_extra = "", int first = 1) {
  // 1 catalog, 2 pages, 3 font, then per page: page, content.
  std::vector<std::string> objects;
  std::string kids;
  for (int k = 1; k <= n; ++k) kids += std::to_string(4 + 2 * (k - 1)) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " " +
                    pages_extra + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int k = 1; k <= n; ++k) {
    const int id = first + k - 1;
    const std::string extra =
        static_cast<std::size_t>(k - 1) < page_extra.size() ? page_extra[k - 1] : "";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                      std::to_string(page_width(id)) +
                      " 200] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * (k - 1)) + " 0 R " + extra + " >>");
    objects.push_back(
        stream_object("BT /F1 12 Tf 10 100 Td (Page " + std::to_string(id) + ") Tj ET"));
  }
  return pdf_from_objects(objects);
}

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

// The output of a command line (standard output only), and whether it exited 0.
struct Run {
  bool ok;
  std::string out;
};
inline Run run(const std::string& command) {
  Run r{false, {}};
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.ok = ::pclose(p) == 0;
  return r;
}

inline bool have_tool(const std::string& name) {
  return run("command -v " + name + " >/dev/null").ok;
}

// Passes `qpdf --check` (warnings count as failures) when the qpdf program is installed.
inline void expect_qpdf_check(const std::string& path) {
  if (!have_tool("qpdf")) return;
  const Run r = run("qpdf --check '" + path + "'");
  EXPECT_TRUE(r.ok) << "qpdf --check " << path << ":\n" << r.out;
}

// The text of page k (1-based) as pdftotext reads it, trimmed; nullopt without the tool.
inline std::optional<std::string> page_text(const std::string& path, int k) {
  if (!have_tool("pdftotext")) return std::nullopt;
  const std::string n = std::to_string(k);
  std::string out = run("pdftotext -f " + n + " -l " + n + " '" + path + "' -").out;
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
