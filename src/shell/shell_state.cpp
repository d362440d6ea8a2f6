#include "shell/shell_state.h"

#include "core/logging.h"
#include "shell/desktop.h"

namespace quiva::shell {

Shell::Shell() = default;
Shell::~Shell() = default;

spdlog::logger& log() { return log_target("quiva::shell"); }

}  // namespace quiva::shell
