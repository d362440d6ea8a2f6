// Small PDFs built with QPDF for the document, render and security tests (their outlines,
// Unicode information entries and edits go through QPDF's object model), plus their fixtures
// (a scratch folder each). The text-built PDFs and the runner of the poppler and qpdf tools
// that check the outputs come from support/.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/objects/qpdf_util.h"  // first: QPDF's PointerHolder mode

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/engine/pdfium.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva::docs_test {

namespace fs = std::filesystem;

using testing_support::ScratchDir;

using testing_support::quote;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::write_file;

// A command line's exit code and output, its standard error merged into it.
inline RunResult run(const std::string& command) {
  return testing_support::run_shell(command, {.stderr_to = testing_support::Stderr::kMerged});
}

// One outline item of a fixture: a direct /Dest to a page, a /GoTo action, or no target.
struct OutlineItem {
  std::optional<std::string> title;  // no /Title when absent
  std::optional<int> page;           // target page index
  bool via_action = false;           // /A << /S /GoTo /D [...] >> instead of /Dest
  std::vector<OutlineItem> children;
};

struct PdfSpec {
  int pages = 1;
  double width = 595.2756;
  double height = 841.8898;
  std::string version = "1.7";
  std::optional<std::string> title, author, subject;
  std::vector<OutlineItem> outline;
  // Extra content drawn on every page after its "Page k" label.
  std::string extra_content;
  // Each page's content stream is left without a /Filter (QPDF would otherwise compress it).
  bool uncompressed = true;
};

inline QPDFObjectHandle make_box(double w, double h) {
  auto a = QPDFObjectHandle::newArray();
  a.appendItem(QPDFObjectHandle::newInteger(0));
  a.appendItem(QPDFObjectHandle::newInteger(0));
  a.appendItem(QPDFObjectHandle::newReal(w, 4));
  a.appendItem(QPDFObjectHandle::newReal(h, 4));
  return a;
}

inline void add_outline_items(QPDF& pdf, QPDFObjectHandle parent,
                              const std::vector<OutlineItem>& items,
                              const std::vector<QPDFObjectHandle>& pages) {
  QPDFObjectHandle prev;
  std::vector<QPDFObjectHandle> made;
  for (const OutlineItem& it : items) {
    auto d = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    if (it.title) d.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(*it.title));
    d.replaceKey("/Parent", parent);
    if (it.page) {
      auto dest = QPDFObjectHandle::parse("[null /XYZ 0 0 0]");
      dest.setArrayItem(0, pages.at(static_cast<size_t>(*it.page)));
      if (it.via_action) {
        auto action = QPDFObjectHandle::parse("<< /S /GoTo >>");
        action.replaceKey("/D", dest);
        d.replaceKey("/A", action);
      } else {
        d.replaceKey("/Dest", dest);
      }
    }
    if (!made.empty()) {
      made.back().replaceKey("/Next", d);
      d.replaceKey("/Prev", made.back());
    }
    made.push_back(d);
    add_outline_items(pdf, d, it.children, pages);
  }
  if (!made.empty()) {
    parent.replaceKey("/First", made.front());
    parent.replaceKey("/Last", made.back());
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(made.size())));
  }
}

// Builds the document in memory; `edit` may change it further before it is written.
template <typename Edit>
std::string make_pdf(const PdfSpec& spec, Edit&& edit) {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < spec.pages; ++i) {
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", make_box(spec.width, spec.height));
    auto resources = QPDFObjectHandle::newDictionary();
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    std::string content =
        "BT /F1 24 Tf 72 72 Td (Page " + std::to_string(i + 1) + ") Tj ET\n" + spec.extra_content;
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    helper.addPage(pdf.makeIndirectObject(page), false);
  }
  if (spec.title || spec.author || spec.subject) {
    auto info = QPDFObjectHandle::newDictionary();
    if (spec.title) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(*spec.title));
    if (spec.author) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(*spec.author));
    if (spec.subject)
      info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(*spec.subject));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  }
  if (!spec.outline.empty()) {
    auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    add_outline_items(pdf, outlines, spec.outline, pages);
    pdf.getRoot().replaceKey("/Outlines", outlines);
  }
  edit(pdf);
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.forcePDFVersion(spec.version);
  if (spec.uncompressed) {
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
  }
  w.write();
  auto buf = w.getBufferSharedPointer();
  std::string bytes(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  return bytes;
}

inline std::string make_pdf(const PdfSpec& spec) {
  return make_pdf(spec, [](QPDF&) {});
}

using testing_support::square_pdf;

// Registers the build's bin folder and tells whether the engine can be bound.
inline bool engine_available() {
  register_pdfium_dir({QUIVA_BIN_DIR});
  return lock_pdfium().has_value();
}

#define QUIVA_REQUIRE_ENGINE()                                           \
  do {                                                                   \
    if (!::quiva::docs_test::engine_available())                         \
      GTEST_SKIP() << "libpdfium.so is not built yet in " QUIVA_BIN_DIR; \
  } while (0)

// A test with a temporary folder of its own.
class DocsTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

// The same, skipped while the engine is not built.
class EngineDocsTest : public DocsTest {
 protected:
  void SetUp() override { QUIVA_REQUIRE_ENGINE(); }
};

}  // namespace quiva::docs_test
