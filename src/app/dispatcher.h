// Routes a call from the front end to its command and answers it exactly once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/command.h"
#include "app/path_locks.h"
#include "app/worker_pool.h"

namespace quiva {

// Receives the answer of one call: whether it resolved, and the value as JSON text (a result
// keeps its field order; an error object lists "code", "kind", "message"). It is called once,
// from the worker thread of an asynchronous command or from the caller's thread for a
// synchronous one and for an unknown name; a window posts it to its own loop.
using Reply = std::function<void(bool resolved, const std::string& json)>;

// "Command NAME not found": the rejection of a name that is no command.
std::string command_not_found(std::string_view name);

class Dispatcher {
 public:
  // `table` must outlive the dispatcher (the application's table is static).
  explicit Dispatcher(AppContext context, std::span<const Command> table = command_table(),
                      std::size_t threads = WorkerPool::default_size());

  // Takes the call when `name` equals a command's name exactly (case-sensitive, whole name)
  // and returns true; the command then answers through `reply`. An asynchronous command has
  // only been queued when this returns; a synchronous one has answered. For any other name it
  // returns false and leaves `reply` uncalled.
  bool try_invoke(std::string name, nlohmann::json args, Reply reply);

  // try_invoke, answering an unknown name with the rejection command_not_found(name).
  void invoke(std::string name, nlohmann::json args, Reply reply);

  // Runs `run` once, on the thread that answered, just after the first call of the command
  // `name` has answered (resolved or not). Set before the first call; a later setting replaces
  // a hook that has not run yet.
  void after_first_answer(std::string_view name, std::function<void()> run);

  // Writes to one file are serialised: an asynchronous command whose row declares what it writes
  // (Command::writes) holds, for its whole body, the lock of the canonical form of the written
  // path (check_write_path, else weakly_canonical), which is also the lock of its input when it
  // edits that file in place. Commands that read only, and synchronous ones, take no lock, so a
  // reader is never held up by a write.

  // Waits for every queued call to be answered and stops the workers.
  ~Dispatcher() = default;

 private:
  const Command* find(std::string_view name) const;
  void run(const Command& command, const nlohmann::json& args, const Reply& reply);

  AppContext context_;
  std::span<const Command> table_;
  PathLocks locks_;
  struct FirstAnswerHook {
    std::string name;
    std::function<void()> run;
    std::atomic<bool> done{false};
  };
  std::unique_ptr<FirstAnswerHook> first_answer_;
  // Last member: its destructor drains the queue while the members above still exist.
  WorkerPool pool_;
};

}  // namespace quiva
