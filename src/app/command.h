// What a command is to the dispatcher: a name, how it runs, and a handler that reads the
// arguments, calls the typed body and turns its outcome into the answer of the call.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

#include "app/app_context.h"
#include "core/app_error.h"
#include "core/json_args.h"

namespace quiva {

enum class CommandKind {
  Sync,   // runs at once on the thread that delivered the call
  Async,  // runs as a task on the worker pool; the arguments are read inside the task
};

// How a call ends: resolved with a value, or rejected with one (an error object from
// error_to_invoke_value, or a plain string). Result records are ordered_json so that their
// fields keep the order in which the handler wrote them.
struct Answer {
  bool resolved = false;
  nlohmann::ordered_json value;
};

// A handler may throw; the dispatcher turns an escaped exception into a rejection string.
using CommandHandler = Answer (*)(AppContext& context, const Args& args);

struct Command {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
};

// The one table of the application's commands, in no particular order. Names are unique.
std::span<const Command> command_table();

inline Answer resolve(nlohmann::ordered_json value) { return {true, std::move(value)}; }
inline Answer reject(nlohmann::ordered_json value) { return {false, std::move(value)}; }

// The argument refusal: the plain string "invalid args `key` for command `name`: ...".
inline Answer reject_args(const Args& args, const ArgError& error) {
  return reject(format_arg_error(error, args.command()));
}

inline Answer reject_error(const AppError& error) { return reject(error_to_invoke_value(error)); }

// A body's outcome as the answer: the value through its JSON conversion (an empty optional as
// null), or the error object.
template <typename T>
Answer answer(const Result<T>& result) {
  if (!result) return reject_error(result.error());
  return resolve(nlohmann::ordered_json(*result));
}

inline Answer answer(const Result<void>& result) {
  if (!result) return reject_error(result.error());
  return resolve(nullptr);
}

template <typename T>
Answer answer(const std::optional<T>& value) {
  return resolve(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
}

}  // namespace quiva
