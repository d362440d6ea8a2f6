// Running a helper program as a child process.
//
//   ProcessSpec spec;
//   spec.program = "tesseract";                 // a bare name is looked up in PATH
//   spec.args = {"--list-langs"};
//   spec.timeout = std::chrono::seconds(30);
//   auto outcome = run_process(spec);           // blocks until the child is gone
//   if (!outcome) return fail(outcome.error()); // could not be started at all
//   if (!outcome->succeeded()) ...              // see exit_code, signal, timed_out, stderr_text
//
// The child gets exactly the argv given (no shell ever reads it), standard input from
// /dev/null, its own process group, the caller's environment with `spec.env` laid over it, and
// no other descriptor of ours (every descriptor the runner makes is close-on-exec; descriptors
// elsewhere in the application must be opened with O_CLOEXEC, as core/ does). Its signal
// dispositions start at their defaults and its signal mask empty. It is killed (SIGKILL) when
// the thread that started it ends, which includes every way the application exits: run_process
// keeps that thread inside the call for the child's whole life.
//
// Standard output and standard error are read together (poll), so a child that fills one pipe
// while the runner waits on the other cannot hang. Standard output is either kept whole in
// `stdout_text` or, with `on_stdout_line`, handed over one line at a time as it arrives (the
// JSON-lines protocols of the helpers); standard error is kept in `stderr_text`. Each kept text
// is capped at `max_output_bytes` (the rest is read and dropped, `*_truncated` says so).
//
// The child is terminated when its time-out passes, when `should_cancel` answers true, or when
// the line callback answers LineAction::Stop: SIGTERM to its process group (the child and what
// it started), then SIGKILL to the group after `term_grace`. Every path out of run_process,
// exceptions thrown by the callbacks included, has reaped the child first: no zombie is left
// and the callbacks are never called after run_process returns.
//
// run_process may be called from any thread, several at a time. The callbacks run on the
// calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.h"

namespace quiva {

// What the stdout line callback wants next.
enum class LineAction {
  Continue,  // keep reading
  Stop,      // terminate the child (SIGTERM, then SIGKILL); no further line is delivered
};

struct ProcessSpec {
  // The program: an absolute path, or a bare name (no '/') looked up in PATH with
  // find_in_path. A relative path with a '/' is refused: it would depend on the current folder.
  std::string program;
  // The arguments after argv[0]; argv[0] is `program` as written here.
  std::vector<std::string> args;
  // Variables set in the child on top of the caller's environment (a name given here replaces
  // the inherited value). Names must not be empty nor contain '='.
  std::vector<std::pair<std::string, std::string>> env;
  // The child's current folder; empty keeps the caller's.
  std::string working_dir;
  // How long the child may run; zero or less waits for ever.
  std::chrono::milliseconds timeout{0};
  // Time between SIGTERM and SIGKILL when the child has to be terminated.
  std::chrono::milliseconds term_grace{2000};
  // When set, standard output goes to this callback one line at a time (without the "\n" and
  // without a "\r" before it), as soon as each line is complete; a last line without "\n" is
  // delivered when the output ends. A line longer than `max_output_bytes` is cut to that
  // length. `stdout_text` then stays empty.
  std::function<LineAction(std::string_view line)> on_stdout_line;
  // Asked at least every 100 ms while the child runs; true terminates the child.
  std::function<bool()> should_cancel;
  // The cap of each kept text (stdout_text, stderr_text) and of one stdout line.
  std::size_t max_output_bytes = 16u << 20;
};

struct ProcessOutcome {
  // Set when the child ended by exit(): its status (0..255); -1 when a signal ended it.
  int exit_code = -1;
  // The signal that ended the child, 0 when it exited.
  int signal = 0;
  // Why the runner terminated the child, if it did (at most one is true; the child may still
  // have exited on its own before the signal reached it, see exit_code).
  bool timed_out = false;
  bool cancelled = false;
  bool stopped = false;  // the line callback answered Stop
  // The kept output (stdout_text only without on_stdout_line).
  std::string stdout_text;
  std::string stderr_text;
  bool stdout_truncated = false;
  bool stderr_truncated = false;

  // Exited with status 0 on its own.
  bool succeeded() const {
    return exit_code == 0 && signal == 0 && !timed_out && !cancelled && !stopped;
  }
};

// Starts the child, feeds the callbacks until it ends and reaps it. Fails only when the child
// could not be started: an empty, relative or unknown program ("Programma non trovato: " and
// the name, AppError::file_not_found), a bad environment name, or a start that the system
// refused: pipes, fork or exec ("Impossibile avviare " + program + ": " + the system's text,
// AppError::io; a program that is not executable arrives here as "Permission denied"). A
// child that ran and failed is an outcome, not an error.
[[nodiscard]] Result<ProcessOutcome> run_process(const ProcessSpec& spec);

// The executable regular file that `name` (no '/') means in the folders of `path_value`, a
// colon-separated list like PATH: the first folder holding it wins. Empty and relative entries
// are skipped, so that the current folder never supplies a program. nullopt when none holds it.
[[nodiscard]] std::optional<std::string> find_in_path(std::string_view name,
                                                      std::string_view path_value);
// The same over this process's PATH ("/usr/local/bin:/usr/bin:/bin" when PATH is unset).
[[nodiscard]] std::optional<std::string> find_in_path(std::string_view name);

}  // namespace quiva
