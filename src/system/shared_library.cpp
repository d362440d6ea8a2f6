#include "system/shared_library.h"

#include <dlfcn.h>

namespace quiva {

Result<SharedLibrary> SharedLibrary::open(const std::string& soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(AppError::io("Libreria " + soname + " non disponibile" +
                             (why != nullptr ? std::string(": ") + why : std::string())));
  }
  return SharedLibrary(handle, soname);
}

Result<void*> SharedLibrary::address_of(const char* name) const {
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  if (found == nullptr)
    return fail(AppError::io("Libreria " + soname_ + ": funzione " + name + " assente"));
  return found;
}

}  // namespace quiva
