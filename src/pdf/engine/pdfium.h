// The one PDFium instance of the process.
//
// libpdfium.so is not linked at build time: the first lock_pdfium() call looks for it, binds
// every export listed in pdfium/fpdf_exports.inc by name and initialises the library once. All
// PDFium work of the process runs under one process-wide re-entrant lock, held through a
// PdfiumGuard for the whole operation. When the library cannot be bound, that outcome is final:
// every later lock_pdfium() returns std::nullopt, and the caller reports its own error
// (usually pdfium_unavailable() from core/app_error.h).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pdfium/fpdf_types.h"

namespace quiva {

// The bound exports: one function pointer per line of fpdf_exports.inc, named like the export,
// so a caller writes guard->FPDF_GetPageCount(doc). Every pointer is non-null once bound.
struct PdfiumApi {
#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret(*name) params = nullptr;
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT
};

// A mutex that the owning thread may take again without blocking; another thread waits until
// the owner has released every level. Going past the largest count is a fatal error.
template <typename Count>
class BasicReentrantMutex {
 public:
  BasicReentrantMutex() = default;
  BasicReentrantMutex(const BasicReentrantMutex&) = delete;
  BasicReentrantMutex& operator=(const BasicReentrantMutex&) = delete;

  void lock() {
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread ever stores its own id, so a match means it holds the mutex.
    if (owner_.load(std::memory_order_relaxed) == me) {
      if (count_ == std::numeric_limits<Count>::max()) {
        std::fputs("ReentrantMutex lock count overflow\n", stderr);
        std::abort();
      }
      ++count_;
      return;
    }
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
    count_ = 1;
  }

  // Releases one level; only the owning thread may call it.
  void unlock() {
    if (--count_ == 0) {
      owner_.store(std::thread::id(), std::memory_order_relaxed);
      mutex_.unlock();
    }
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  Count count_ = 0;
};

using ReentrantMutex = BasicReentrantMutex<std::size_t>;

// Sets the folders searched first for libpdfium.so. The first call wins; a later call is
// ignored and its list discarded. Call it before the first lock_pdfium() (start-up does, with
// the resource folder) for the folders to take part in the search.
void register_pdfium_dir(std::vector<std::string> dirs);

// One level of the PDFium lock together with access to the bound exports. Move-only; it must
// stay on the thread that took it. Every PDFium object made under a guard (document, page,
// text page, bitmap, search handle, form handle) must be closed before the guard ends; the one
// exception is a document that work going page by page keeps open across several guards of its
// thread, using and closing it only while it holds one, and opening it again when a fault
// replaced the engine in between (its handles then fail).
class PdfiumGuard {
 public:
  PdfiumGuard(PdfiumGuard&& other) noexcept : api_(other.api_) { other.api_ = nullptr; }
  PdfiumGuard& operator=(PdfiumGuard&&) = delete;
  PdfiumGuard(const PdfiumGuard&) = delete;
  PdfiumGuard& operator=(const PdfiumGuard&) = delete;
  ~PdfiumGuard();

  // The table lives for the rest of the process; handles may keep a pointer to it.
  const PdfiumApi& api() const { return *api_; }
  const PdfiumApi* operator->() const { return api_; }

 private:
  friend std::optional<PdfiumGuard> lock_pdfium();
  explicit PdfiumGuard(const PdfiumApi* api) : api_(api) {}

  const PdfiumApi* api_;
};

// Takes the process-wide PDFium lock (blocking; re-entrant on the same thread), binding the
// library on the first call of the process. Returns the guard, or std::nullopt, holding no
// lock, when PDFium is unavailable.
[[nodiscard]] std::optional<PdfiumGuard> lock_pdfium();

namespace pdfium_detail {

// The library paths tried, in order: each registered folder (absolute paths only) joined with
// "libpdfium.so", then the executable's folder joined with it (when known), then the bare name
// "libpdfium.so" for the dynamic linker's own search. The working directory is never a
// candidate of its own.
std::vector<std::string> candidate_paths(const std::vector<std::string>& registered,
                                         const std::optional<std::string>& exe_dir);

}  // namespace pdfium_detail

}  // namespace quiva
