// The PDFium instances of the process.
//
// libpdfium.so is not linked at build time: the first lock_pdfium() call looks for it, binds
// every export listed in pdfium/fpdf_exports.inc by name (and those of
// pdfium/fpdf_optional_exports.inc it has) and initialises the library. A
// library instance serves one thread at a time, so the process keeps a pool of them: the
// first is the library as found, each further one a private copy of the same file loaded on
// its own (its own globals, its own sandbox), made when every instance is busy (or all at once
// after start_engine_instances()), up to engine_instance_count(). Each instance has its own lock,
// held through a PdfiumGuard for the whole operation; a thread that already holds one gets that one
// again. When the library cannot be bound, that outcome is final: every later lock_pdfium() returns
// std::nullopt, and the caller reports its own error (usually pdfium_unavailable() from
// core/app_error.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "pdfium/fpdf_types.h"

namespace quiva {

// The bound exports: one function pointer per line of fpdf_exports.inc, named like the export,
// so a caller writes guard->FPDF_GetPageCount(doc). Every pointer is non-null once bound; those
// of fpdf_optional_exports.inc are null when the library lacks them.
struct PdfiumApi {
#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret(*name) params = nullptr;
#define QUIVA_FPDF_OPTIONAL_EXPORT QUIVA_FPDF_EXPORT
#include "pdfium/fpdf_exports.inc"
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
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

namespace pdfium_detail {
struct Instance;
}  // namespace pdfium_detail

using DocumentPtr = std::shared_ptr<std::remove_pointer_t<FPDF_DOCUMENT>>;

// What identifies one state of a file on disk: a document kept open for it is used again only
// while all of these are unchanged.
struct DocumentKey {
  std::string path;  // the canonical path
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  bool operator==(const DocumentKey&) const = default;
};

// The key of `canonical_path` as the file is now; std::nullopt when it cannot be read.
[[nodiscard]] std::optional<DocumentKey> document_key(const std::string& canonical_path);

// A document an instance keeps open after the command that opened it, for the next command on
// the same file. `repaired` and `damage` are those of the session that opened it.
struct KeptDocument {
  DocumentKey key;
  DocumentPtr doc;
  bool repaired = false;
  std::string damage;
};

// One level of the lock of one PDFium instance together with access to its bound exports.
// Move-only; it must stay on the thread that took it. Every PDFium object made under a guard
// (document, page, text page, bitmap, search handle, form handle) must be closed before the
// guard ends, through the same instance; the exceptions are the documents the instance keeps
// open (keep_document) and a document that work going page by page keeps open across several
// guards of its thread, all taken with lock_pdfium(api) for its instance, using and closing it
// only while it holds one, and opening it again when a fault replaced the engine in between
// (its handles then fail).
class PdfiumGuard {
 public:
  PdfiumGuard(PdfiumGuard&& other) noexcept : api_(other.api_), instance_(other.instance_) {
    other.api_ = nullptr;
    other.instance_ = nullptr;
  }
  PdfiumGuard& operator=(PdfiumGuard&&) = delete;
  PdfiumGuard(const PdfiumGuard&) = delete;
  PdfiumGuard& operator=(const PdfiumGuard&) = delete;
  ~PdfiumGuard();

  // The table lives for the rest of the process; handles may keep a pointer to it.
  const PdfiumApi& api() const { return *api_; }
  const PdfiumApi* operator->() const { return api_; }

  // The document this instance keeps open for `key`, or null. Its handles may have died with a
  // fault of the instance since: the caller checks it still answers.
  [[nodiscard]] const KeptDocument* kept_document(const DocumentKey& key) const;
  // Keeps `kept` open in this instance (in place of any other state of the same path), closing
  // the least recently used one past a few; keeps nothing while memory is short.
  void keep_document(KeptDocument kept) const;
  // Closes what this instance keeps open for `path`.
  void forget_document(const std::string& path) const;

 private:
  friend std::optional<PdfiumGuard> lock_pdfium();
  friend std::optional<PdfiumGuard> lock_pdfium(const PdfiumApi& instance);
  friend std::optional<PdfiumGuard> lock_pdfium_for(const std::string& canonical_path);
  friend std::optional<PdfiumGuard> try_lock_pdfium_for(const std::string& canonical_path);
  PdfiumGuard(const PdfiumApi* api, pdfium_detail::Instance* instance)
      : api_(api), instance_(instance) {}

  const PdfiumApi* api_;
  pdfium_detail::Instance* instance_;
};

// Takes an instance's lock (blocking; re-entrant on the same thread: a thread holding an
// instance gets it again), binding the library on the first call of the process. Returns the
// guard, or std::nullopt, holding no lock, when PDFium is unavailable.
[[nodiscard]] std::optional<PdfiumGuard> lock_pdfium();

// The lock of the instance whose exports `instance` is (a table a guard handed out), for work
// that keeps that instance's handles across guards. Waits until that instance is free.
[[nodiscard]] std::optional<PdfiumGuard> lock_pdfium(const PdfiumApi& instance);

// lock_pdfium(), preferring a free instance that keeps `canonical_path` open.
[[nodiscard]] std::optional<PdfiumGuard> lock_pdfium_for(const std::string& canonical_path);

// lock_pdfium_for without waiting: a free instance, or a new one while the pool has room;
// std::nullopt when every instance is taken (by another thread) and the pool is full, or when
// PDFium is unavailable. For helpers that share out work the caller can do alone.
[[nodiscard]] std::optional<PdfiumGuard> try_lock_pdfium_for(const std::string& canonical_path);

// Closes, in every instance, what is kept open for `canonical_path` (a command has written to
// it). An instance in use closes it when it is next taken.
void forget_engine_documents(const std::string& canonical_path);

// Closes every document the instances keep open (memory is short). An instance in use closes
// them when it is next taken.
void forget_all_engine_documents();

// The number of instances the pool may hold: QUIVA_ENGINE_INSTANCES (a whole number from 1 to
// kMaxEngineInstances; read once) or one per hardware thread up to four, fewer when the
// address-space limit (ulimit -v) has no room for that many sandbox reservations; at least 1.
constexpr std::size_t kMaxEngineInstances = 16;
[[nodiscard]] std::size_t engine_instance_count();

// Starts every instance the pool may hold now, rather than when callers first find every
// instance busy: the library is bound (on a thread of its own when no call has bound it yet),
// then each further instance loads on a thread of its own, all side by side. Returns at once.
// A caller that finds the loaded instances busy while others are still loading waits for the
// first one to come free or to finish loading. The program started on a document calls it once
// the first page has been rendered, so that the window's next render calls find the instances
// ready; a tool that makes one call leaves the pool to make copies only when it needs them.
// Later calls do nothing.
void start_engine_instances();

// Binds the library on a thread of its own and has the first instance take in the memory of
// two page bitmaps, without the further instances. Returns at once; does nothing once the
// library is bound or being bound. The program started on a document calls it at launch.
void start_first_engine_instance();

// Waits until the library is bound (binding it when nothing has) and no instance is loading;
// returns the number of instances loaded (0 without the library). For benchmarks and tests.
std::size_t wait_for_engine_instances();

// Tunes the C allocator for page loops: large blocks stay in the heap and a freed heap is not
// given back to the kernel after every page. Idempotent.
void tune_allocator_for_page_work();

namespace pdfium_detail {

// The library paths tried, in order: each registered folder (absolute paths only) joined with
// "libpdfium.so", then the executable's folder joined with it (when known), then the bare name
// "libpdfium.so" for the dynamic linker's own search. The working directory is never a
// candidate of its own.
std::vector<std::string> candidate_paths(const std::vector<std::string>& registered,
                                         const std::optional<std::string>& exe_dir);

// How many instances fit: `wanted` (at least 1), lowered so that every instance past the first
// finds `reservation` bytes of address space under `limit` (RLIMIT_AS; none when it is
// RLIM_INFINITY) beside `used`.
std::size_t instances_that_fit(std::size_t wanted, std::uint64_t limit, std::uint64_t used,
                               std::uint64_t reservation);

// QUIVA_ENGINE_INSTANCES as read: a whole number from 1 to kMaxEngineInstances, else
// `fallback`.
std::size_t parse_instance_setting(const char* text, std::size_t fallback);

}  // namespace pdfium_detail

}  // namespace quiva
