#include "pdf/engine/pdfium.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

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

struct PdfiumInstance {
  void* library = nullptr;
  PdfiumApi api;
};

struct PdfiumHolder {
  ReentrantMutex lock;
  // Both fields are read and written only under `lock`.
  bool attempted = false;
  std::optional<PdfiumInstance> instance;
};

PdfiumHolder& holder() {
  static auto* h = new PdfiumHolder;
  return *h;
}

std::optional<std::string> executable_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const std::filesystem::path dir = exe.parent_path();
  if (dir.empty()) return std::nullopt;
  return dir.string();
}

// Loads one candidate and resolves every export; any failure is silent and leaves nothing
// loaded.
std::optional<PdfiumInstance> try_candidate(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  PdfiumInstance instance;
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
  if (!complete) {
    dlclose(library);
    return std::nullopt;
  }
  return instance;
}

std::optional<PdfiumInstance> bind_pdfium() {
  std::vector<std::string> dirs;
  {
    RegisteredDirs& r = registered_dirs();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.dirs) dirs = *r.dirs;
  }
  for (const std::string& candidate : pdfium_detail::candidate_paths(dirs, executable_dir())) {
    std::optional<PdfiumInstance> instance = try_candidate(candidate);
    if (!instance) continue;
    // Initialised once; the library is never unloaded or destroyed.
    instance->api.FPDF_InitLibrary();
    return instance;
  }
  return std::nullopt;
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

}  // namespace pdfium_detail

void register_pdfium_dir(std::vector<std::string> dirs) {
  RegisteredDirs& r = registered_dirs();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.dirs) r.dirs = std::move(dirs);
}

PdfiumGuard::~PdfiumGuard() {
  if (api_ != nullptr) holder().lock.unlock();
}

std::optional<PdfiumGuard> lock_pdfium() {
  PdfiumHolder& h = holder();
  h.lock.lock();
  if (!h.attempted) {
    h.instance = bind_pdfium();
    h.attempted = true;
  }
  if (!h.instance) {
    h.lock.unlock();
    return std::nullopt;
  }
  return PdfiumGuard(&h.instance->api);
}

}  // namespace quiva
