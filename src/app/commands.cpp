// The command table. Adding a command is one row here and one handler that reads the
// arguments (in the order of the command's keys) and calls the typed body.
#include <array>

#include "app/command.h"
#include "app/pending_file.h"
#include "pdf/files.h"

namespace quiva {

namespace {

Answer handle_take_pending_file(AppContext& context, const Args&) {
  return answer(take_pending_path(context.states.pending_file));
}

Answer handle_get_home_dir(AppContext&, const Args&) { return answer(get_home_dir()); }

Answer handle_list_pdf_files(AppContext&, const Args& args) {
  auto dir_path = args.string("dirPath");
  if (!dir_path) return reject_args(args, dir_path.error());
  return answer(list_pdf_files(*dir_path));
}

constexpr auto kCommands = std::to_array<Command>({
    {"take_pending_file", CommandKind::Sync, handle_take_pending_file},
    {"get_home_dir", CommandKind::Async, handle_get_home_dir},
    {"list_pdf_files", CommandKind::Async, handle_list_pdf_files},
});

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace quiva
