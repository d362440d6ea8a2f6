// The folder of the resources shipped with the application.
#pragma once

#include <string>
#include <tl/expected.hpp>

namespace quiva {

// The folder that holds the running executable (the parent of /proc/self/exe, links resolved),
// or the system's description of why it cannot be read.
tl::expected<std::string, std::string> resolve_resource_dir();

}  // namespace quiva
