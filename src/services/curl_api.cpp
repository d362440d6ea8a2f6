#include "services/curl_api.h"

#include "system/shared_library.h"

namespace quiva::http {

namespace {

Result<CurlApi> bind_curl() {
  auto lib = SharedLibrary::open("libcurl.so.4");
  if (!lib) return fail(lib.error());
  CurlApi c;
  decltype(&curl_global_init) global_init = nullptr;
  for (const Result<void>& bound :
       {lib->bind("curl_global_init", global_init), lib->bind("curl_easy_init", c.easy_init),
        lib->bind("curl_easy_cleanup", c.easy_cleanup),
        lib->bind("curl_easy_setopt", c.easy_setopt),
        lib->bind("curl_easy_perform", c.easy_perform),
        lib->bind("curl_easy_getinfo", c.easy_getinfo),
        lib->bind("curl_easy_strerror", c.easy_strerror),
        lib->bind("curl_slist_append", c.slist_append),
        lib->bind("curl_slist_free_all", c.slist_free_all)}) {
    if (!bound) return fail(bound.error());
  }
  // A failure here shows again, and is reported, at the first curl_easy_init.
  (void)global_init(CURL_GLOBAL_DEFAULT);
  return c;
}

}  // namespace

const Result<CurlApi>& curl_api() {
  static const Result<CurlApi> bound = bind_curl();
  return bound;
}

}  // namespace quiva::http
