// Every export of fpdf_exports.inc as a weak stub that returns zero (or nothing). A library
// built from this file alone has the complete export list and opens no document; the strong
// definitions of fake_pdfium_behaviour.cpp replace the few stubs the tests drive.
#include <type_traits>

#include "pdfium/fpdf_api.h"

namespace {

template <typename T>
T zero() {
  if constexpr (!std::is_void_v<T>) return T{};
}

}  // namespace

#define QUIVA_FPDF_EXPORT(ret, name, params, args) \
  extern "C" __attribute__((weak, visibility("default"))) ret name params { return zero<ret>(); }
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT
