#include "pdf/engine/loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/path_policy.h"
#include "core/system_error.h"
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
// removed and closed when this object goes, whatever happened.
class RepairCopy {
 public:
  static Result<RepairCopy> create() {
    const std::string name =
        "quiva_" + std::to_string(::getpid()) + "_" + nanos_since_epoch() + "_XXXXXX" + kSuffix;
    std::string pattern = (temp_dir() / name).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemps(buffer.data(), static_cast<int>(std::strlen(kSuffix)), O_CLOEXEC);
    if (fd < 0) return fail(AppError::pdf(pattern + ": " + system_error_text(errno)));
    return RepairCopy(fd, std::string(buffer.data()));
  }

  RepairCopy(RepairCopy&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
    other.path_.clear();
  }
  RepairCopy& operator=(RepairCopy&&) = delete;

  ~RepairCopy() {
    close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Closes the file; the error text of a failed close, or "".
  std::string close() {
    if (fd_ < 0) return {};
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? std::string() : std::string(system_error_text(errno));
  }

 private:
  RepairCopy(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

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

  auto copy = RepairCopy::create();
  if (!copy) {
    return fail(AppError::pdf(head + "); pdfium normalize save failed: " + copy.error().message()));
  }
  FdWriteSink sink(copy->fd());
  const bool saved = api.FPDF_SaveAsCopy(doc->get(), sink.get(), 0) != 0;
  const std::string close_error = copy->close();
  if (!saved || !close_error.empty()) {
    std::string cause;
    if (!sink.error().empty()) {
      cause = sink.error();
    } else if (!saved) {
      cause = "FPDF_SaveAsCopy failed: " + pdfium_error_text(FPDF_ERR_UNKNOWN);
    } else {
      cause = close_error;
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
