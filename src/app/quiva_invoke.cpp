// quiva-invoke: runs one command through the real dispatcher and prints its answer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/command.h"
#include "app/dispatcher.h"
#include "app/headless_desktop.h"
#include "app/resource_dir.h"
#include "core/json_depth.h"
#include "core/json_message.h"
#include "pdf/engine/pdfium.h"

namespace {

constexpr const char* kUsage =
    "usage: quiva-invoke [--resource-dir DIR] COMMAND [JSON_ARGS]\n"
    "       quiva-invoke --list-commands\n"
    "\n"
    "Runs COMMAND with the JSON object JSON_ARGS (default {}; - reads it from standard input)\n"
    "through the application's dispatcher and prints one line on standard output: the resolved\n"
    "value (exit 0) or the rejection value (exit 1). JSON_ARGS nested more than 64 levels deep\n"
    "is rejected (exit 1) without running COMMAND. Events the command sends are written to\n"
    "standard error, one line each: event NAME JSON. Log records are not written. Usage errors\n"
    "exit 2.\n"
    "\n"
    "  --resource-dir DIR  look for libpdfium.so in DIR first (default: this program's folder)\n"
    "  --list-commands     print the name of every command, one per line, sorted, and exit 0\n";

int usage_error(const std::string& message) {
  std::cerr << "quiva-invoke: " << message << "\n" << kUsage;
  return 2;
}

int list_commands() {
  std::vector<std::string_view> names;
  for (const quiva::Command& command : quiva::command_table()) names.push_back(command.name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) std::cout << name << '\n';
  std::cout << std::flush;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  std::string resource_dir;
  bool resource_dir_given = false;
  if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (i < argc && std::strcmp(argv[i], "--list-commands") == 0) {
    if (i + 1 < argc) return usage_error(std::string("unexpected argument: ") + argv[i + 1]);
    return list_commands();
  }
  if (i < argc && std::strcmp(argv[i], "--resource-dir") == 0) {
    if (i + 1 >= argc) return usage_error("--resource-dir needs a folder");
    resource_dir = argv[i + 1];
    resource_dir_given = true;
    i += 2;
  }
  if (i >= argc) return usage_error("missing COMMAND");
  const std::string command = argv[i++];
  std::string json_text = i < argc ? argv[i++] : "{}";
  if (i < argc) return usage_error(std::string("unexpected argument: ") + argv[i]);
  if (json_text == "-") {
    json_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }

  // Checked on the text: a value nested this deep is never built (copying or freeing it would
  // recurse once per level).
  if (!quiva::json_nesting_within(json_text)) {
    std::cout << nlohmann::json(quiva::kJsonTooDeepMessage).dump() << '\n' << std::flush;
    return 1;
  }
  nlohmann::json args = quiva::parse_json_message(json_text);
  if (args.is_discarded()) return usage_error("JSON_ARGS is not valid JSON");
  if (!args.is_object()) return usage_error("JSON_ARGS must be a JSON object");

  if (!resource_dir_given) {
    if (auto dir = quiva::resolve_resource_dir()) resource_dir = *dir;
  }
  if (!resource_dir.empty()) quiva::register_pdfium_dir({resource_dir});

  std::mutex stderr_mutex;
  quiva::EventEmitter emit = [&stderr_mutex](const std::string& name,
                                             const nlohmann::ordered_json& payload) {
    const std::string text =
        payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::lock_guard lock(stderr_mutex);
    std::cerr << "event " << name << ' ' << text << '\n' << std::flush;
  };

  quiva::ManagedStates states;
  quiva::HeadlessDesktop desktop;
  std::promise<std::pair<bool, std::string>> answered;
  auto answer = answered.get_future();
  {
    quiva::Dispatcher dispatcher(quiva::AppContext{emit, states, resource_dir, desktop},
                                 quiva::command_table(), 2);
    dispatcher.invoke(command, std::move(args),
                      [&answered](bool resolved, const std::string& json) {
                        answered.set_value({resolved, json});
                      });
    answer.wait();
  }
  const auto [resolved, json] = answer.get();
  std::cout << json << '\n' << std::flush;
  return resolved ? 0 : 1;
}
