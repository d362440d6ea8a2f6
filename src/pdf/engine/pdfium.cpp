#include "pdf/engine/pdfium.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <list>
#include <system_error>
#include <utility>

#include "core/atomic_file.h"  // UniqueFd

namespace quiva {

namespace {

constexpr const char* kLibraryName = "libpdfium.so";

struct RegisteredDirs {
  std::mutex mutex;
  std::optional<std::vector<std::string>> dirs;
};

RegisteredDirs& registered_dirs() {
  // Never destroyed: worker threads may still ask for PDFium while the process exits.
  static auto* dirs = new RegisteredDirs;
  return *dirs;
}

struct Binding {
  void* library = nullptr;
  PdfiumApi api;
};

}  // namespace

namespace pdfium_detail {

// One library instance of the pool. `owner`, `depth`, `kept_paths`, `pending` and
// `forget_all` are read and written under the pool's mutex; `kept` only by the thread that
// owns the instance.
struct Instance {
  Binding binding;
  std::thread::id owner{};
  std::size_t depth = 0;
  std::list<KeptDocument> kept;         // most recently used first
  std::vector<std::string> kept_paths;  // the paths of `kept`, for the choice of an instance
  std::vector<std::string> pending;     // paths to close when next taken
  bool forget_all = false;
};

}  // namespace pdfium_detail

namespace {

using pdfium_detail::Instance;

// Documents kept open per instance.
constexpr std::size_t kKeptPerInstance = 4;

struct Pool {
  std::mutex mutex;
  std::condition_variable freed;
  // All fields below are read and written under `mutex`.
  std::size_t waiting = 0;
  bool attempted = false;
  bool copies_failed = false;  // a private copy could not be made: the pool stays as it is
  std::string library_file;    // the file the first instance was loaded from
  std::size_t limit = 1;
  // Private copies being made, outside `mutex`, by threads that will use them or hand them
  // to the pool (see start_engine_instances).
  std::size_t copying = 0;
  // start_engine_instances was called: the pool loads all its instances as soon as it is bound.
  bool eager = false;
  // Loads started by start_engine_instances that have not finished (the library's binding,
  // then each copy until it is initialised and free).
  std::size_t starting = 0;
  // Never shrinks; instances are never destroyed (worker threads may use them at exit).
  std::vector<Instance*> instances;
};

Pool& pool() {
  static auto* p = new Pool;
  return *p;
}

std::optional<std::string> executable_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const std::filesystem::path dir = exe.parent_path();
  if (dir.empty()) return std::nullopt;
  return dir.string();
}

// Loads one candidate and resolves every export (an optional one may stay null); any failure
// is silent and leaves nothing loaded.
std::optional<Binding> try_candidate(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  Binding instance;
  instance.library = library;
  bool complete = true;
#define QUIVA_FPDF_EXPORT(ret, name, params, args)                 \
  if (complete) {                                                  \
    void* symbol = dlsym(library, #name);                          \
    if (symbol == nullptr) {                                       \
      complete = false;                                            \
    } else {                                                       \
      instance.api.name = reinterpret_cast<ret(*) params>(symbol); \
    }                                                              \
  }
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT
#define QUIVA_FPDF_OPTIONAL_EXPORT(ret, name, params, args) \
  instance.api.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
  if (!complete) {
    dlclose(library);
    return std::nullopt;
  }
  return instance;
}

// The file a bound library was loaded from, as the dynamic linker found it.
std::string loaded_file(void* library) {
  struct link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  return map->l_name;
}

std::optional<Binding> bind_first(std::string* file) {
  std::vector<std::string> dirs;
  {
    RegisteredDirs& r = registered_dirs();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.dirs) dirs = *r.dirs;
  }
  for (const std::string& candidate : pdfium_detail::candidate_paths(dirs, executable_dir())) {
    std::optional<Binding> instance = try_candidate(candidate);
    if (!instance) continue;
    // Initialised once; the library is never unloaded or destroyed.
    instance->api.FPDF_InitLibrary();
    *file = loaded_file(instance->library);
    return instance;
  }
  return std::nullopt;
}

// A further instance: the library file copied into a sealed anonymous file of this process
// and loaded from there (the dynamic linker loads a file it has not seen as a library of its
// own, with its own globals). Nothing outside this process can write that copy.
//
// The copy is loaded by the name "/proc/self/fd/N", and the dynamic linker hands back the
// library already loaded under a name it has seen: were the descriptor closed, the next copy
// would get the same number and share the previous copy's globals, sandbox and fault state.
// So the descriptor stays open for the rest of the process (instances are never unloaded),
// and a load that still comes back as a library the pool has is refused.
std::optional<Binding> bind_copy(const std::string& file, std::size_t index) {
  if (file.empty() || file.front() != '/') return std::nullopt;
  UniqueFd source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return std::nullopt;
  struct stat st {};
  if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::string name = "libpdfium-" + std::to_string(index);
  UniqueFd copy(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy) return std::nullopt;
  off_t remaining = st.st_size;
  while (remaining > 0) {
    const ssize_t n = ::sendfile(copy.get(), source.get(), nullptr, static_cast<size_t>(remaining));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    remaining -= n;
  }
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) !=
      0)
    return std::nullopt;
  std::optional<Binding> instance = try_candidate("/proc/self/fd/" + std::to_string(copy.get()));
  if (!instance) return std::nullopt;
  (void)copy.release();  // kept open: its number names this library from now on
  return instance;
}

std::uint64_t address_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The process's mapped address space now (VmSize).
std::uint64_t address_space_used() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  if (read != 1) return 0;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What one instance takes of the address space: its memory's reservation (4 GiB and a 16 MiB
// guard), the library's own mapping and room for its heap's metadata.
constexpr std::uint64_t kInstanceReservation = (std::uint64_t{4} << 30) + (std::uint64_t{96} << 20);

// One instance per hardware thread, up to four, unless QUIVA_ENGINE_INSTANCES says otherwise.
constexpr std::size_t kMostDefaultInstances = 4;

std::size_t configured_instances() {
  const unsigned threads = std::thread::hardware_concurrency();
  const std::size_t fallback =
      std::clamp<std::size_t>(threads == 0 ? 1 : threads, 1, kMostDefaultInstances);
  return pdfium_detail::parse_instance_setting(std::getenv("QUIVA_ENGINE_INSTANCES"), fallback);
}

void start_copies(Pool& p);

// Binds the first instance on the first call. Caller holds the pool's mutex.
void ensure_bound(Pool& p) {
  if (p.attempted) return;
  p.attempted = true;
  std::string file;
  std::optional<Binding> first = bind_first(&file);
  if (!first) return;
  tune_allocator_for_page_work();
  auto* instance = new Instance;
  instance->binding = std::move(*first);
  p.instances.push_back(instance);
  p.library_file = std::move(file);
  p.limit = pdfium_detail::instances_that_fit(configured_instances(), address_limit(),
                                              address_space_used(), kInstanceReservation);
  if (p.eager) start_copies(p);
}

// Counts a private copy as being made, within the pool's limit, and returns the number that
// names it. Caller holds the pool's mutex and has checked there is room.
std::size_t reserve_copy(Pool& p) {
  const std::size_t index = p.instances.size() + p.copying;
  ++p.copying;
  return index;
}

// Loads the copy `reserve_copy` counted, without the pool's mutex (a load takes about 0.1 s,
// and the other instances are taken and let go meanwhile), and adds it to the pool held by this
// thread: nobody else uses it before this thread has initialised it (FPDF_InitLibrary, again
// without the mutex) and let it go. Null when no copy could be made: the pool then stays as it
// is. `lock` holds the pool's mutex on entry and on return.
Instance* load_reserved_copy(Pool& p, std::unique_lock<std::mutex>& lock, std::size_t index) {
  // The file is set once, before any copy.
  const std::string& file = p.library_file;
  lock.unlock();
  std::optional<Binding> copy;
  try {
    copy = bind_copy(file, index);
  } catch (...) {
    copy.reset();
  }
  lock.lock();
  --p.copying;
  if (copy && std::any_of(p.instances.begin(), p.instances.end(),
                          [&](const Instance* i) { return i->binding.library == copy->library; })) {
    dlclose(copy->library);  // drops the reference this load added
    copy.reset();
  }
  Instance* made = nullptr;
  if (copy) {
    made = new Instance;
    made->binding = std::move(*copy);
    made->owner = std::this_thread::get_id();
    made->depth = 1;
    p.instances.push_back(made);
  } else {
    p.copies_failed = true;
  }
  // A thread waiting while this copy was counted may now make its own or give up on one.
  if (p.waiting > 0) p.freed.notify_all();
  return made;
}

void release_instance(Instance* instance);

// The bitmaps of the first pages the viewer shows: its opening zoom (1.5) of a Letter page's
// width and an A4 page's height.
constexpr int kWarmBitmapWidth = 918;
constexpr int kWarmBitmapHeight = 1263;

// Has a fresh instance's memory take in, ahead of its first calls, the pages that the bitmaps of
// its first two renders would otherwise fault in one at a time (at 4.6 MB a bitmap, about
// 2,300 page faults, which the callers' threads would take side by side under the process's
// one memory map lock): two such bitmaps made, their pixels handed out (the engine zeroes a new
// bitmap's pixels then) and destroyed. The engine's heap keeps the memory, as zeroes like the
// fresh memory it would otherwise grow by, and nothing else of its state changes.
void warm_instance(const PdfiumApi& api) {
  FPDF_BITMAP bitmaps[2];
  for (FPDF_BITMAP& bitmap : bitmaps) {
    bitmap =
        api.FPDFBitmap_CreateEx(kWarmBitmapWidth, kWarmBitmapHeight, FPDFBitmap_BGRx, nullptr, 0);
    if (bitmap != nullptr) (void)api.FPDFBitmap_GetBuffer(bitmap);
  }
  for (FPDF_BITMAP bitmap : bitmaps)
    if (bitmap != nullptr) api.FPDFBitmap_Destroy(bitmap);
}

// The body of a thread start_copies started: one copy loaded, initialised and let go.
void load_copy_ahead(std::size_t index) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  Instance* copy = load_reserved_copy(p, lock, index);
  lock.unlock();
  if (copy != nullptr) {
    copy->binding.api.FPDF_InitLibrary();
    warm_instance(copy->binding.api);
    release_instance(copy);
  }
  lock.lock();
  --p.starting;
  if (p.waiting > 0) p.freed.notify_all();
}

// Starts loading every copy the pool has room for, each on a thread of its own. Caller holds
// the pool's mutex; the library is bound.
void start_copies(Pool& p) {
  while (!p.instances.empty() && !p.copies_failed && p.instances.size() + p.copying < p.limit) {
    const std::size_t index = reserve_copy(p);
    ++p.starting;
    try {
      std::thread(load_copy_ahead, index).detach();
    } catch (...) {
      // No thread for it: callers make it when they need it, as without start_engine_instances.
      --p.copying;
      --p.starting;
      return;
    }
  }
}

// Moves the kept documents of `path` out of `instance` into `closing`.
void take_kept(Instance& instance, const std::string& path, std::list<KeptDocument>& closing) {
  for (auto it = instance.kept.begin(); it != instance.kept.end();) {
    auto next = std::next(it);
    if (it->key.path == path) closing.splice(closing.end(), instance.kept, it);
    it = next;
  }
}

// Applies what was asked of an instance while it was in use. The caller has just taken it
// and holds the pool's mutex; the documents are closed once that is let go (`closing`).
void take_pending(Instance& instance, std::list<KeptDocument>& closing) {
  if (instance.forget_all) {
    closing.splice(closing.end(), instance.kept);
    instance.kept_paths.clear();
  } else {
    for (const std::string& path : instance.pending) {
      take_kept(instance, path, closing);
      std::erase(instance.kept_paths, path);
    }
  }
  instance.pending.clear();
  instance.forget_all = false;
}

bool keeps(const Instance& instance, const std::string& path) {
  return std::find(instance.kept_paths.begin(), instance.kept_paths.end(), path) !=
         instance.kept_paths.end();
}

// Takes an instance: the one this thread holds; else `wanted` when given (waiting for it);
// else a free one, preferring one that keeps `path` open, then a new one while the pool has
// room, else the first to be freed.
Instance* take_instance(const std::string* path, const PdfiumApi* wanted, bool wait = true) {
  Pool& p = pool();
  std::list<KeptDocument> closing;
  Instance* chosen = nullptr;
  bool fresh = false;  // a private copy made by this call, initialised once the mutex is let go
  {
    std::unique_lock<std::mutex> lock(p.mutex);
    ensure_bound(p);
    if (p.instances.empty()) return nullptr;
    const std::thread::id me = std::this_thread::get_id();
    for (Instance* instance : p.instances) {
      if (instance->owner == me && (wanted == nullptr || &instance->binding.api == wanted)) {
        ++instance->depth;
        return instance;
      }
    }
    if (wanted != nullptr && std::none_of(p.instances.begin(), p.instances.end(),
                                          [&](Instance* i) { return &i->binding.api == wanted; }))
      return nullptr;  // not a table of this pool
    const std::thread::id free_id{};
    for (;;) {
      for (Instance* instance : p.instances) {
        if (instance->owner != free_id) continue;
        if (wanted != nullptr) {
          if (&instance->binding.api == wanted) chosen = instance;
          continue;
        }
        if (path != nullptr && keeps(*instance, *path)) {
          chosen = instance;
          break;
        }
        if (chosen == nullptr) chosen = instance;
      }
      if (chosen == nullptr && wanted == nullptr && p.instances.size() + p.copying < p.limit &&
          !p.copies_failed) {
        chosen = load_reserved_copy(p, lock, reserve_copy(p));
        fresh = chosen != nullptr;
        // Without a copy, look again: an instance let go while the mutex was free woke nobody.
        if (chosen == nullptr) continue;
      }
      if (chosen != nullptr) break;
      if (!wait) return nullptr;
      ++p.waiting;
      p.freed.wait(lock);
      --p.waiting;
    }
    chosen->owner = me;
    chosen->depth = 1;
    take_pending(*chosen, closing);
  }
  if (fresh) chosen->binding.api.FPDF_InitLibrary();
  closing.clear();  // closed through the instance, now held by this thread
  return chosen;
}

void release_instance(Instance* instance) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (--instance->depth > 0) return;
  instance->owner = std::thread::id();
  // No wake-up when nobody waits: an uncontended release makes no system call.
  if (p.waiting > 0) p.freed.notify_all();
}

// Memory is short when less than 5 % of it, and less than 256 MiB, is available.
bool memory_is_short() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return false;
  unsigned long long total = 0, available = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &value) == 1) total = value;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) available = value;
  }
  std::fclose(f);
  if (total == 0 || available == 0) return false;
  return available < total / 20 && available < 256ull * 1024;
}

// Asks every instance to close what it keeps for `path` (everything when null): a free one
// is taken and does it at once, one in use when it is next taken.
void forget_everywhere(const std::string* path) {
  Pool& p = pool();
  std::vector<Instance*> free_now;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    for (Instance* instance : p.instances) {
      if (path == nullptr) {
        if (instance->kept_paths.empty()) continue;
        instance->forget_all = true;
      } else {
        if (!keeps(*instance, *path)) continue;
        instance->pending.push_back(*path);
      }
      if (instance->owner == std::thread::id()) free_now.push_back(instance);
    }
  }
  const std::thread::id me = std::this_thread::get_id();
  for (Instance* instance : free_now) {
    std::list<KeptDocument> closing;
    {
      std::lock_guard<std::mutex> lock(p.mutex);
      // Taken by someone else meanwhile: that holder applies the request.
      if (instance->owner != std::thread::id()) continue;
      instance->owner = me;
      instance->depth = 1;
      take_pending(*instance, closing);
    }
    closing.clear();
    release_instance(instance);
  }
}

}  // namespace

namespace pdfium_detail {

std::vector<std::string> candidate_paths(const std::vector<std::string>& registered,
                                         const std::optional<std::string>& exe_dir) {
  std::vector<std::string> out;
  for (const std::string& dir : registered) {
    // A relative folder would resolve against the working directory, which is no place to
    // load code from.
    if (dir.empty() || dir.front() != '/') continue;
    out.push_back((std::filesystem::path(dir) / kLibraryName).string());
  }
  if (exe_dir && !exe_dir->empty()) {
    out.push_back((std::filesystem::path(*exe_dir) / kLibraryName).string());
  }
  out.emplace_back(kLibraryName);
  return out;
}

std::size_t instances_that_fit(std::size_t wanted, std::uint64_t limit, std::uint64_t used,
                               std::uint64_t reservation) {
  wanted = std::max<std::size_t>(wanted, 1);
  if (limit == 0 || reservation == 0) return wanted;
  // The first instance is made whatever the limit: without room it says so on every call.
  const std::uint64_t room = limit > used ? limit - used : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(room / reservation, 1, wanted));
}

std::size_t parse_instance_setting(const char* text, std::size_t fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text, &end, 10);
  if (errno == 0 && end != nullptr && *end == '\0' && n >= 1 &&
      n <= static_cast<long long>(kMaxEngineInstances))
    return static_cast<std::size_t>(n);
  std::fprintf(stderr, "pdfium: ignoring QUIVA_ENGINE_INSTANCES=%s\n", text);
  return fallback;
}

}  // namespace pdfium_detail

void register_pdfium_dir(std::vector<std::string> dirs) {
  RegisteredDirs& r = registered_dirs();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.dirs) r.dirs = std::move(dirs);
}

std::optional<DocumentKey> document_key(const std::string& canonical_path) {
  struct stat st {};
  if (::stat(canonical_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  DocumentKey key;
  key.path = canonical_path;
  key.device = st.st_dev;
  key.inode = st.st_ino;
  key.size = st.st_size;
  key.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  key.ctime_ns = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return key;
}

PdfiumGuard::~PdfiumGuard() {
  if (instance_ != nullptr) release_instance(instance_);
}

const KeptDocument* PdfiumGuard::kept_document(const DocumentKey& key) const {
  auto& kept = instance_->kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->key == key) {
      kept.splice(kept.begin(), kept, it);
      return &kept.front();
    }
  }
  return nullptr;
}

void PdfiumGuard::keep_document(KeptDocument document) const {
  std::list<KeptDocument> closing;  // closes its documents at the end, under this guard
  auto& kept = instance_->kept;
  take_kept(*instance_, document.key.path, closing);
  if (memory_is_short()) {
    closing.splice(closing.end(), kept);
  } else {
    kept.push_front(std::move(document));
    while (kept.size() > kKeptPerInstance)
      closing.splice(closing.end(), kept, std::prev(kept.end()));
  }
  std::vector<std::string> paths;
  for (const KeptDocument& k : kept) paths.push_back(k.key.path);
  std::lock_guard<std::mutex> lock(pool().mutex);
  instance_->kept_paths = std::move(paths);
}

void PdfiumGuard::forget_document(const std::string& path) const {
  std::list<KeptDocument> closing;
  take_kept(*instance_, path, closing);
  std::lock_guard<std::mutex> lock(pool().mutex);
  std::erase(instance_->kept_paths, path);
}

void forget_engine_documents(const std::string& canonical_path) {
  forget_everywhere(&canonical_path);
}

void forget_all_engine_documents() { forget_everywhere(nullptr); }

std::size_t engine_instance_count() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  ensure_bound(p);
  return p.instances.empty() ? 0 : p.limit;
}

namespace {

// Binds the library on a thread of its own and warms the first instance, unless a call has
// taken it meanwhile; with `eager` set, ensure_bound starts the copies once the library is
// bound. A call arriving meanwhile waits for the binding under the mutex, as it would have
// bound the library itself. Caller holds the pool's mutex; the library is not bound yet.
void bind_ahead(Pool& p) {
  ++p.starting;
  try {
    std::thread([] {
      Pool& pool_ = pool();
      const PdfiumApi* first = nullptr;
      {
        std::lock_guard<std::mutex> bound(pool_.mutex);
        ensure_bound(pool_);
        if (!pool_.instances.empty()) first = &pool_.instances.front()->binding.api;
      }
      if (first != nullptr) {
        if (Instance* instance = take_instance(nullptr, first, false)) {
          warm_instance(instance->binding.api);
          release_instance(instance);
        }
      }
      std::lock_guard<std::mutex> lock(pool_.mutex);
      --pool_.starting;
      if (pool_.waiting > 0) pool_.freed.notify_all();
    }).detach();
  } catch (...) {
    --p.starting;  // the first call binds the library (and starts the copies when eager)
  }
}

}  // namespace

void start_engine_instances() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.eager) return;
  p.eager = true;
  if (p.attempted) {
    start_copies(p);
    return;
  }
  // Binding takes a while too: the thread that binds then starts the copies (ensure_bound).
  if (p.starting == 0) bind_ahead(p);
}

void start_first_engine_instance() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.attempted || p.starting > 0) return;
  bind_ahead(p);
}

std::size_t wait_for_engine_instances() {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  if (p.starting == 0) ensure_bound(p);
  ++p.waiting;
  p.freed.wait(lock, [&] { return p.starting == 0 && p.copying == 0; });
  --p.waiting;
  return p.instances.size();
}

void tune_allocator_for_page_work() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Blocks up to 64 MiB (a page's bitmap, a decoded image) come from the heap instead of a
    // fresh mapping each time, and up to 512 MiB of free heap stays with the process.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
  });
}

std::optional<PdfiumGuard> lock_pdfium() {
  Instance* instance = take_instance(nullptr, nullptr);
  if (instance == nullptr) return std::nullopt;
  return PdfiumGuard(&instance->binding.api, instance);
}

std::optional<PdfiumGuard> lock_pdfium(const PdfiumApi& api) {
  Instance* instance = take_instance(nullptr, &api);
  if (instance == nullptr) return std::nullopt;
  return PdfiumGuard(&instance->binding.api, instance);
}

std::optional<PdfiumGuard> lock_pdfium_for(const std::string& canonical_path) {
  Instance* instance = take_instance(&canonical_path, nullptr);
  if (instance == nullptr) return std::nullopt;
  return PdfiumGuard(&instance->binding.api, instance);
}

std::optional<PdfiumGuard> try_lock_pdfium_for(const std::string& canonical_path) {
  Instance* instance = take_instance(&canonical_path, nullptr, false);
  if (instance == nullptr) return std::nullopt;
  return PdfiumGuard(&instance->binding.api, instance);
}

}  // namespace quiva
