// The library the shell has WebKit load into the page's process (web_process/collector.cpp):
// it lets the application's page ask for a collection of its JavaScript heap.
#pragma once

#include <webkit2/webkit2.h>

namespace quiva::shell {

// The folder of that library: "web-process" beside the running executable, links resolved.
// Only that folder is ever loaded from; the environment and the user's files cannot name another.
inline constexpr const char* kWebProcessFolder = "web-process";

// Has `context`'s web processes load the library, when the program's folder holds it (a build
// without it runs as before). Call before the first web view of `context` is made.
void load_web_process_extension(WebKitWebContext* context);

}  // namespace quiva::shell
