#include "app/launch_args.h"

#include <algorithm>

#include "core/logging.h"
#include "core/path_policy.h"
#include "core/unicode.h"

namespace quiva {

namespace {

constexpr std::string_view kDeepLinkScheme = "quiva://";
constexpr std::string_view kLogTarget = "quiva::deeplink";

const std::string* first_pdf_argument(std::vector<std::string>::const_iterator begin,
                                      std::vector<std::string>::const_iterator end) {
  auto it = std::find_if(begin, end, [](const std::string& arg) { return is_pdf_argument(arg); });
  return it == end ? nullptr : &*it;
}

// Failures to send an event or to focus the window are ignored: the hand-over has no one to
// report them to.
void send(const EventEmitter& emit, const char* name, const std::string& payload) {
  try {
    if (emit) emit(name, payload);
  } catch (...) {
  }
}

}  // namespace

bool is_pdf_argument(std::string_view arg) {
  if (!is_valid_utf8(arg) || arg.starts_with('-')) return false;
  return to_lower_full(arg).ends_with(".pdf");
}

void scan_startup_args(const std::vector<std::string>& argv, PendingFile& pending) {
  if (argv.empty()) return;
  const std::string* candidate = first_pdf_argument(argv.begin() + 1, argv.end());
  if (candidate == nullptr) return;
  auto checked = check_read_path(*candidate);
  if (!checked) {
    log_target(kLogTarget).warn("rejected pdf argv at startup: {}", checked.error().display());
    return;
  }
  set_pending_file(pending, std::move(*checked));
}

void on_second_instance(const std::vector<std::string>& args, const EventEmitter& emit,
                        const std::function<void()>& focus_main) {
  auto link = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
    return arg.starts_with(kDeepLinkScheme) && is_valid_utf8(arg);
  });
  if (link != args.end()) send(emit, "deep-link", *link);

  if (const std::string* candidate = first_pdf_argument(args.begin(), args.end())) {
    auto checked = check_read_path(*candidate);
    if (checked) {
      send(emit, "open-file", *checked);
    } else {
      log_target(kLogTarget).warn("rejected pdf argv: {}", checked.error().display());
    }
  }

  try {
    if (focus_main) focus_main();
  } catch (...) {
  }
}

void relay_deep_link(const nlohmann::json& payload, const EventEmitter& emit) {
  if (!payload.is_array() || payload.empty() || !payload.front().is_string()) return;
  send(emit, "deep-link", payload.front().get<std::string>());
}

}  // namespace quiva
