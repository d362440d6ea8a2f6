// PDF paths and deep links handed to the application on a command line: the first start's
// scan, the hand-over from a second start, and the relay of the deep-link route.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/pending_file.h"

namespace quiva {

// Whether an argument names a PDF to open: its full-Unicode lower-cased form ends in ".pdf"
// (so "a.PDF" qualifies) and it does not begin with "-". Arguments that are not UTF-8 never do.
bool is_pdf_argument(std::string_view arg);

// The first start: looks at the arguments after the program path (`argv[0]`), takes the first
// PDF argument only, read-checks it and stores the canonical text in `pending`. A refusal is
// logged at warn under "quiva::deeplink" as "rejected pdf argv at startup: " + the error's
// display text, and nothing is stored. Later arguments are never looked at.
void scan_startup_args(const std::vector<std::string>& argv, PendingFile& pending);

// A second start handing over its arguments (program path included) to the running copy:
// - the first argument beginning with "quiva://" (byte for byte) is emitted as "deep-link";
//   arguments that are not UTF-8 are passed over;
// - the first PDF argument alone is read-checked (against this process's current folder) and
//   emitted as "open-file" with the canonical text, or logged at warn under "quiva::deeplink"
//   as "rejected pdf argv: " + the display text;
// - then `focus_main` is called to bring the main window forward.
// Both events carry one JSON string. Failures of `emit` and `focus_main` are ignored. The
// pending file is never touched.
void on_second_instance(const std::vector<std::string>& args, const EventEmitter& emit,
                        const std::function<void()>& focus_main);

// The deep-link route's "deep-link://new-url" event, whose payload is a list holding the one
// link received: emits "deep-link" with that link. A payload without a string link emits
// nothing; of several links the first is sent.
void relay_deep_link(const nlohmann::json& payload, const EventEmitter& emit);

}  // namespace quiva
