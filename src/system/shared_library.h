// A system library loaded at its first use instead of at the program's start: for the libraries
// only a few commands need (printing, the network, the keyring), so that a run that never calls
// them neither maps them nor resolves what they pull in.
#pragma once

#include <string>
#include <utility>

#include "core/app_error.h"

namespace quiva {

class SharedLibrary {
 public:
  // Loads `soname` as the dynamic linker finds it (RTLD_NOW | RTLD_LOCAL). It stays loaded until
  // the process ends, so the functions bound from it stay valid. An io error naming the library
  // when it cannot be loaded.
  [[nodiscard]] static Result<SharedLibrary> open(const std::string& soname);

  // Points `out`, a function pointer, at the function `name` of the library or of a library it
  // depends on; an io error naming the function when there is none.
  template <typename F>
  [[nodiscard]] Result<void> bind(const char* name, F& out) const {
    auto found = address_of(name);
    if (!found) return fail(found.error());
    out = reinterpret_cast<F>(*found);
    return {};
  }

  const std::string& soname() const { return soname_; }

 private:
  SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  Result<void*> address_of(const char* name) const;

  void* handle_;
  std::string soname_;
};

}  // namespace quiva
