#include "app/dispatcher.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/path_policy.h"
#include "pdf/engine/pdfium.h"

namespace quiva {

namespace {

// The one place where an answer leaves the dispatcher. Serialising can fail (text that is not
// UTF-8); the call is then rejected with the serialiser's message instead.
void deliver(const Reply& reply, Answer answer) {
  std::string text;
  bool resolved = answer.resolved;
  try {
    text = !answer.text.empty() ? std::move(answer.text) : answer.value.dump();
  } catch (const std::exception& e) {
    resolved = false;
    text = nlohmann::ordered_json(std::string(e.what()))
               .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  try {
    reply(resolved, text);
  } catch (...) {
    // The receiver's own failure must not unwind into a worker or the window's loop.
  }
}

// The text a path is locked by: the form the command's own path check gives it, so that two
// spellings of one file share a lock. A path the check refuses is refused by the command too; it
// is still locked by its weakly canonical form, in case the file system changes in between.
std::string lock_key(const std::string& path, bool written) {
  auto checked = written ? check_write_path(path) : check_read_path(path);
  if (checked) return std::move(*checked);
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.string() : canonical.string();
}

// The paths a writing command locks: the written one and every input that is that same file (an
// edit in place); with the output key absent or null, the input (a single path) as the written
// one. The lock of an input that is another file is not needed: outputs are written
// to a temporary file and renamed into place, so a reader sees a file whole, before or after.
// Arguments of the wrong shape lock nothing: the command refuses them before writing.
std::vector<std::string> lock_paths(const WriteTarget& target, const nlohmann::json& args) {
  std::vector<std::string> paths;
  if (!target.writes() || !args.is_object()) return paths;
  const auto output = args.find(target.output_key);
  if (output == args.end() || output->is_null()) {
    // An optional output left out means the input is rewritten in place (flatten_annotations);
    // a command whose output is required refuses the call, so the lock costs nothing there.
    const auto input = target.input_key.empty() ? args.end() : args.find(target.input_key);
    if (input != args.end() && input->is_string())
      paths.push_back(lock_key(input->get<std::string>(), true));
    return paths;
  }
  if (!output->is_string()) return paths;
  paths.push_back(lock_key(output->get<std::string>(), true));
  if (target.input_key.empty()) return paths;
  const auto input = args.find(target.input_key);
  if (input == args.end()) return paths;
  auto add_if_output = [&](const nlohmann::json& value) {
    if (!value.is_string()) return;
    std::string key = lock_key(value.get<std::string>(), false);
    if (key == paths.front()) paths.push_back(std::move(key));
  };
  if (input->is_array()) {
    for (const auto& item : *input) add_if_output(item);
  } else {
    add_if_output(*input);
  }
  // An input that is the output has the output's key (both checks give the canonical path), so
  // it normally adds no second lock; PathLocks::lock takes each path once.
  return paths;
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(AppContext context, std::span<const Command> table, std::size_t threads)
    : context_(std::move(context)), table_(table), pool_(threads) {
  tune_allocator_for_page_work();
}

const Command* Dispatcher::find(std::string_view name) const {
  for (const Command& command : table_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Dispatcher::run(const Command& command, const nlohmann::json& args, const Reply& reply) {
  Answer result;
  try {
    PathLocks::Held held;
    std::vector<std::string> written;
    if (command.kind == CommandKind::Async) {
      written = lock_paths(command.target, args);
      held = locks_.lock(written);
    }
    // What the engine keeps open of a file being written is closed once the body is done (a
    // kept document would read the old file's bytes), still under the file's lock.
    struct ForgetWritten {
      const std::vector<std::string>& paths;
      ~ForgetWritten() {
        for (const std::string& path : paths) forget_engine_documents(path);
      }
    } forget{written};
    Args reader(std::string(command.name), args);
    result = command.handler(context_, reader, command.keys());
  } catch (const std::exception& e) {
    result = reject("command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    result = reject("command " + std::string(command.name) + " failed: unknown exception");
  }
  deliver(reply, std::move(result));
  if (first_answer_ && first_answer_->name == command.name && !first_answer_->done.exchange(true)) {
    try {
      first_answer_->run();
    } catch (...) {
      // Like a receiver's failure, the hook's must not unwind into a worker.
    }
  }
}

void Dispatcher::after_first_answer(std::string_view name, std::function<void()> run) {
  first_answer_ = std::make_unique<FirstAnswerHook>();
  first_answer_->name = std::string(name);
  first_answer_->run = std::move(run);
}

bool Dispatcher::try_invoke(std::string name, nlohmann::json args, Reply reply) {
  const Command* command = find(name);
  if (command == nullptr) return false;
  if (command->kind == CommandKind::Sync) {
    run(*command, args, reply);
    return true;
  }
  try {
    pool_.post([this, command, args = std::move(args), reply] { run(*command, args, reply); });
  } catch (const std::exception& e) {
    // Out of memory while queueing: the call is still answered, and only once.
    deliver(reply, reject("command " + std::string(command->name) + " failed: " + e.what()));
  }
  return true;
}

void Dispatcher::invoke(std::string name, nlohmann::json args, Reply reply) {
  if (try_invoke(name, std::move(args), reply)) return;
  deliver(reply, reject(command_not_found(name)));
}

}  // namespace quiva
