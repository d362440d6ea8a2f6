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
#include <qpdf/QPDFWriter.hh>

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

// `n` pages of flat_pdf's widths (ids first..first+n-1) that all draw one image of
// `image_bytes` noise bytes (a grey image 256 pixels wide, no filter), held once in the file.
inline std::string shared_image_pdf(int n, std::size_t image_bytes, int first = 1) {
  testing_support::PdfDoc doc;
  doc.fonts.clear();
  std::string noise(image_bytes, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  doc.shared_objects.push_back(
      testing_support::stream_object(noise, "/Type /XObject /Subtype /Image /Width 256 /Height " +
                                                std::to_string(image_bytes / 256) +
                                                " /ColorSpace /DeviceGray /BitsPerComponent 8"));
  const std::string image = testing_support::ref(doc.first_shared_object());
  for (int k = 0; k < n; ++k) {
    doc.pages.push_back({.width = static_cast<double>(page_width(first + k)),
                         .height = 200,
                         .content = "q 100 0 0 100 0 0 cm /Im1 Do Q",
                         .resources_extra = "/XObject << /Im1 " + image + " >>"});
  }
  return testing_support::build_pdf(doc);
}

// A file whose page tree reaches two pages while it counts three: its third kid is a Pages
// node that lists itself.
inline std::string page_tree_loop_pdf() {
  const auto page = [](int k) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page_width(k)) +
           " 200] >>";
  };
  return pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page(1),
                           page(2), "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"});
}

// A file of the qpdf test suite (tests/corpus/qpdf).
inline std::string corpus_file(const std::string& name) {
  return std::string(QUIVA_SOURCE_DIR) + "/tests/corpus/qpdf/" + name;
}

// Writes `pdf` to `path` encrypted as a restricted file: AES-256, no user password, owner
// password "owner", and only printing and accessibility allowed (no changes, no copying, no
// assembly), as `qpdf --encrypt "" owner 256 --modify=none --extract=n --assemble=n`.
inline void write_restricted(const std::string& path, const std::string& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("restricted", pdf.data(), pdf.size());
  QPDFWriter w(q, path.c_str());
  w.setR6EncryptionParameters("", "owner", /*allow_accessibility=*/true, /*allow_extract=*/false,
                              /*allow_assemble=*/false, /*allow_annotate_and_form=*/false,
                              /*allow_form_filling=*/false, /*allow_modify_other=*/false,
                              qpdf_r3p_full, /*encrypt_metadata=*/true);
  w.write();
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
