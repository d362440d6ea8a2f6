// Process-wide logging on spdlog.
//
// Records are written under a target (the logger's name), such as "quiva::pdfium",
// "quiva::deeplink", "quiva_desktop_lib" or "quiva_desktop_lib::pdf::text". A record passes the
// one filter when its target begins with the text "quiva" and its level is info, warn or error
// (critical counts as error); debug and trace records and every other target are dropped. No
// environment variable changes the filter.
//
//   quiva::log_target("quiva::pdfium").info("resource dir: {}", dir);
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace quiva {

// Installs the process-wide output: one line per record on standard output with time, target,
// level and message (spdlog's default layout), coloured with escape sequences unless NO_COLOR is
// set to a non-empty value. Records written before the install are dropped. A second install is
// fatal: "Unable to install global subscriber" on standard error, exit code 101.
void install_logging();

// The logger of a target; the reference stays valid for the life of the process. Safe on any
// thread, before and after install_logging.
spdlog::logger& log_target(std::string_view target);

// The filter: whether a record of this target and level is written.
bool log_record_passes(std::string_view target, spdlog::level::level_enum level);

// The console sink install_logging uses, with colours on or off. Exposed for tests.
std::shared_ptr<spdlog::sinks::sink> make_console_sink(bool colour);

// Whether the environment asks for plain output (NO_COLOR set to a non-empty value).
bool no_color_requested();

}  // namespace quiva
