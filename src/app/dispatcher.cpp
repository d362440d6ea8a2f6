#include "app/dispatcher.h"

#include <exception>
#include <utility>

namespace quiva {

namespace {

// The one place where an answer leaves the dispatcher. Serialising can fail (text that is not
// UTF-8); the call is then rejected with the serialiser's message instead.
void deliver(const Reply& reply, Answer answer) {
  std::string text;
  bool resolved = answer.resolved;
  try {
    text = answer.value.dump();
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

}  // namespace

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(AppContext context, std::span<const Command> table, std::size_t threads)
    : context_(std::move(context)), table_(table), pool_(threads) {}

const Command* Dispatcher::find(std::string_view name) const {
  for (const Command& command : table_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Dispatcher::run(const Command& command, const nlohmann::json& args, const Reply& reply) {
  Answer result;
  try {
    Args reader(std::string(command.name), args);
    result = command.handler(context_, reader, command.keys());
  } catch (const std::exception& e) {
    result = reject("command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    result = reject("command " + std::string(command.name) + " failed: unknown exception");
  }
  deliver(reply, std::move(result));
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
