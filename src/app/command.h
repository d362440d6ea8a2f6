// What a command is to the dispatcher: a name, how it runs, its argument keys, and a handler
// that reads the arguments, calls the typed body and turns its outcome into the answer of the
// call. The application's commands are rows made by row<&body>(...) (app/command_row.h).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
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
  // When not empty, the answer's JSON text as it is sent, and `value` is unused: a large
  // record (a page image) is written as text once instead of through a JSON value and its dump.
  std::string text;
};

// The argument keys of a command, in the order they are read.
using CommandKeys = std::span<const std::string_view>;

// A command takes at most this many arguments.
inline constexpr std::size_t kMaxCommandKeys = 16;

// A handler may throw; the dispatcher turns an escaped exception into a rejection string.
// `keys` are the command's own (Command::keys()).
using CommandHandler = Answer (*)(AppContext& context, const Args& args, CommandKeys keys);

// What an asynchronous command writes, for the per-file locks of the dispatcher: the key of the
// path it writes (a file, or the folder it writes its files into) and, for a command that reads
// a file it may be asked to replace with its output (an edit in place), the key of the path or
// list of paths it reads. Empty keys: the command writes no file. When a call leaves the output
// key out (or null), the single input path is locked as the written one: an optional output
// that is absent means an edit in place.
struct WriteTarget {
  std::string_view output_key;
  std::string_view input_key;

  constexpr bool writes() const { return !output_key.empty(); }
};

struct Command {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
  // The first key_count entries are the keys; the rest are empty.
  std::array<std::string_view, kMaxCommandKeys> key_storage{};
  std::size_t key_count = 0;
  WriteTarget target{};

  constexpr CommandKeys keys() const { return {key_storage.data(), key_count}; }

  // The row, declared as writing the path of `output_key` and, when given, reading the path (or
  // paths) of `input_key`, which the output may replace:
  //   row<&rotate_page>("rotate_page", Async, "path", ..., "outputPath")
  //       .writes("outputPath", "path")
  // A key that is not one of the row's, or a synchronous row, does not compile.
  consteval Command writes(std::string_view output_key, std::string_view input_key = {}) const {
    if (kind != CommandKind::Async) throw "only an asynchronous command takes file locks";
    if (!has_key(output_key)) throw "the written key is not a key of the row";
    if (!input_key.empty() && !has_key(input_key)) throw "the read key is not a key of the row";
    Command command = *this;
    command.target = WriteTarget{output_key, input_key};
    return command;
  }

  constexpr bool has_key(std::string_view key) const {
    for (std::size_t i = 0; i < key_count; ++i) {
      if (key_storage[i] == key) return true;
    }
    return false;
  }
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

// A record that writes its own JSON text: `to_json_text(value)`, found beside the record's
// to_json, gives exactly what the dump of its JSON value would.
template <typename T>
concept WritesJsonText = requires(const T& value) {
  { to_json_text(value) } -> std::same_as<std::string>;
};

// A body's outcome as the answer. A value resolves through its JSON conversion (or its own
// text), an empty optional as null; an error rejects with the error object. Result<void>
// resolves with null.
template <typename T>
Answer answer(const std::optional<T>& value) {
  return resolve(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
}

template <typename T>
Answer answer(const Result<T>& result) {
  if (!result) return reject_error(result.error());
  if constexpr (WritesJsonText<T>) {
    return {true, nullptr, to_json_text(*result)};
  } else {
    return resolve(nlohmann::ordered_json(*result));
  }
}

template <typename T>
Answer answer(const Result<std::optional<T>>& result) {
  if (!result) return reject_error(result.error());
  return answer(*result);
}

inline Answer answer(const Result<void>& result) {
  if (!result) return reject_error(result.error());
  return resolve(nullptr);
}

}  // namespace quiva
