#include "pdf/engine/loader.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/objects/qpdf_util.h"

namespace quiva {

namespace {

constexpr const char* kLead = "Caricamento PDF fallito (";
constexpr const char* kSuffix = ".pdf";

// QPDF's load, checked as far as every caller needs it: the catalog and the page tree.
[[nodiscard]] Result<std::shared_ptr<QPDF>> load_with_qpdf(const std::string& path) {
  auto doc = qpdf_load_file(path);
  if (!doc) return doc;
  auto pages = qpdf_call([&] {
    (*doc)->getRoot();
    (*doc)->getAllPages();
  });
  if (!pages) return fail(pages.error());
  return doc;
}

std::string nanos_since_epoch() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return std::to_string(ns < 0 ? 0 : ns);
}

// The repair copy: created exclusively (mode 0600) under a name nobody can guess in advance,
// removed (and closed) when it goes, whatever happened. A refusal names the pattern tried.
[[nodiscard]] Result<TempFile> create_repair_copy() {
  const std::string prefix =
      "quiva_" + std::to_string(::getpid()) + "_" + nanos_since_epoch() + "_";
  const std::filesystem::path folder = temp_dir();
  auto copy = TempFile::create(folder.string(), prefix, kSuffix);
  if (!copy) {
    const std::string pattern = (folder / (prefix + "XXXXXX" + kSuffix)).string();
    return fail(AppError::pdf(pattern + ": " + copy.error().message()));
  }
  return copy;
}

}  // namespace

[[nodiscard]] Result<std::shared_ptr<QPDF>> load_pdf_with_repair(const std::string& path) {
  return load_pdf_with_repair(path, nullptr);
}

[[nodiscard]] Result<std::shared_ptr<QPDF>> load_pdf_with_repair(const std::string& path,
                                                                 LoadRoute* route) {
  if (route != nullptr) *route = LoadRoute::Direct;
  auto direct = load_with_qpdf(path);
  if (direct) return direct;
  const std::string head = kLead + direct.error().message();

  // Declared first so that every PDFium object below is closed before the lock is released.
  std::optional<PdfiumGuard> pdfium = lock_pdfium();
  if (!pdfium) return fail(AppError::pdf(head + ") and pdfium bindings unavailable for fallback"));
  const PdfiumApi& api = pdfium->api();

  auto doc = open_document(api, path);
  if (!doc) {
    return fail(AppError::pdf(head + "); pdfium fallback also failed: " + doc.error().message()));
  }

  auto copy = create_repair_copy();
  if (!copy) {
    return fail(AppError::pdf(head + "); pdfium normalize save failed: " + copy.error().message()));
  }
  FdWriteSink sink(copy->fd());
  const bool saved = api.FPDF_SaveAsCopy(doc->get(), sink.get(), 0) != 0;
  auto closed = copy->close();
  const std::string close_error = closed ? std::string() : closed.error().message();
  if (!saved || !close_error.empty()) {
    std::string cause;
    if (!sink.error().empty()) {
      cause = "Cannot write " + copy->path() + ": " + sink.error();
    } else if (!saved) {
      cause = pdfium_call_error_text(api, "FPDF_SaveAsCopy failed");
    } else {
      cause = "Cannot write " + copy->path() + ": " + close_error;
    }
    return fail(AppError::pdf(head + "); pdfium normalize save failed: " + cause));
  }
  // The engine document is not needed any more.
  doc->reset();

  auto repaired = load_with_qpdf(copy->path());
  if (!repaired) {
    return fail(
        AppError::pdf(head + "); even after pdfium normalize: " + repaired.error().message()));
  }
  if (route != nullptr) *route = LoadRoute::Repaired;
  return repaired;
}

}  // namespace quiva
