// Binds <build>/bin/libpdfium.so at run time, as the application does, for the engine tests.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdfium/fpdf_types.h"

namespace engine_test {

struct Api {
#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret(*name) params = nullptr;
#define QUIVA_FPDF_OPTIONAL_EXPORT QUIVA_FPDF_EXPORT
#include "pdfium/fpdf_exports.inc"
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
#undef QUIVA_FPDF_EXPORT
  std::vector<std::string> missing;
};

inline std::string library_path() {
  const char* dir = std::getenv("QUIVA_BIN_DIR");
  return std::string(dir && *dir ? dir : QUIVA_BIN_DIR) + "/libpdfium.so";
}

// The library, loaded once per process; null with `error` set when it cannot be bound.
inline const Api* api(std::string* error = nullptr) {
  static Api bound;
  static std::string failure;
  static bool done = false;
  if (!done) {
    done = true;
    void* handle = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = dlerror();
    } else {
#define QUIVA_FPDF_EXPORT(ret, name, params, args)                    \
  bound.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name)); \
  if (!bound.name) bound.missing.push_back(#name);
#define QUIVA_FPDF_OPTIONAL_EXPORT QUIVA_FPDF_EXPORT
#include "pdfium/fpdf_exports.inc"
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
#undef QUIVA_FPDF_EXPORT
      if (!bound.missing.empty())
        failure = "missing export " + bound.missing.front();
      else
        bound.FPDF_InitLibrary();
    }
  }
  if (error) *error = failure;
  return failure.empty() ? &bound : nullptr;
}

}  // namespace engine_test
