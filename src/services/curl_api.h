// libcurl, loaded at the first request (system/shared_library.h) and initialised once: the one
// way the services reach it.
#pragma once

#include <curl/curl.h>

#include <string>

#include "core/app_error.h"

namespace quiva::http {

// The functions the services call. The members are named apart from libcurl's own names,
// which its headers also define as type-checking macros.
struct CurlApi {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The bound library after curl_global_init, or why it could not be loaded (the same answer on
// every call). Safe to call from any thread.
[[nodiscard]] const Result<CurlApi>& curl_api();

}  // namespace quiva::http
