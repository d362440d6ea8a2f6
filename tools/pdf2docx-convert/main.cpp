// pdf2docx-convert INPUT.pdf OUTPUT.docx: writes a Word document made of the PDF's text (with its
// fonts, sizes, weights, slants and colours), its images, page breaks and page sizes.
//
// Exit code 0 once the output is written. On failure the exit code is 1 and the standard output
// holds exactly one JSON object {"error": text} (the whole output parses as it); diagnostics go
// to the standard error. The output is written through a temporary file in its folder, so a
// failed run leaves an older file of that name as it was.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "docx_writer.h"
#include "page_layout.h"
#include "pdf/engine/session.h"

namespace {

int fail_with(const std::string& message) {
  const std::string line = nlohmann::json{{"error", message}}.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return fail_with("usage: pdf2docx-convert INPUT.pdf OUTPUT.docx");
  }
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::vector<quiva::docx::Page> pages;
  {
    auto session = quiva::open_engine_session(input);
    if (!session) return fail_with(session.error().message());
    const quiva::PdfiumApi& api = session->api();
    const int count = api.FPDF_GetPageCount(session->doc.get());
    pages.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
      auto page = session->page(static_cast<std::uint32_t>(i));
      if (!page) {
        std::fprintf(stderr, "page %d skipped: %s\n", i + 1, page.error().message().c_str());
        continue;
      }
      pages.push_back(quiva::docx::read_page(api, *page));
    }
  }

  auto bytes = quiva::docx::build_docx(pages);
  if (!bytes) return fail_with("Cannot build the document: " + bytes.error());
  if (auto written = quiva::write_file_atomically(output, *bytes); !written) {
    return fail_with("Cannot write " + output + ": " + written.error().message());
  }
  return 0;
}
