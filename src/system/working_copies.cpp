#include "system/working_copies.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "core/path_policy.h"
#include "core/system_error.h"
#include "system/app_folders.h"

namespace quiva::system {

namespace fs = std::filesystem;

namespace {

AppError folder_error(const fs::path& folder, std::string_view what) {
  return AppError::io("Cartella delle copie di lavoro non utilizzabile (" + folder.string() +
                      "): " + std::string(what));
}

// Makes `folder` with mode 0700 when it is missing; an existing one must be a real folder of
// this user, and is narrowed to 0700.
Result<void> private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(folder_error(folder, system_error_text(errno)));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return fail(folder_error(folder, system_error_text(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(folder_error(folder, "non è una cartella"));
  if (st.st_uid != ::geteuid()) return fail(folder_error(folder, "appartiene a un altro utente"));
  if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return fail(folder_error(folder, system_error_text(errno)));
  return {};
}

// A run folder's process id, or 0 when the name is not one.
pid_t run_id(const std::string& name) {
  pid_t pid = 0;
  const auto* end = name.data() + name.size();
  auto [at, error] = std::from_chars(name.data(), end, pid);
  return error == std::errc() && at == end && pid > 0 ? pid : 0;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the run folders of processes that ended. Nothing else in `base` is touched, and a
// folder that cannot be removed is left for a later start.
void remove_stale_runs(const fs::path& base, pid_t self) {
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const pid_t pid = run_id(it->path().filename().string());
    std::error_code kind_error;
    if (pid == 0 || pid == self || !it->is_directory(kind_error) || it->is_symlink(kind_error))
      continue;
    if (!process_gone(pid)) continue;
    std::error_code remove_error;
    fs::remove_all(it->path(), remove_error);
  }
}

}  // namespace

Result<std::string> prepare_working_copy_folder(const fs::path& base) {
  std::error_code error;
  // A protected zone is refused before anything is made in it.
  const fs::path whole = fs::weakly_canonical(base, error);
  if (error) return fail(folder_error(base, system_error_text(error)));
  if (auto zone = protected_zone_of(whole))
    return fail(AppError::pdf(std::string(kWriteDeniedPrefix) + *zone + ")"));
  if (base.has_parent_path()) fs::create_directories(base.parent_path(), error);
  if (error) return fail(folder_error(base, system_error_text(error)));
  if (auto made = private_folder(base); !made) return fail(made.error());
  const pid_t self = ::getpid();
  remove_stale_runs(base, self);
  const fs::path run = base / std::to_string(self);
  if (auto made = private_folder(run); !made) return fail(made.error());
  return check_write_path(run.string());
}

Result<std::string> working_copy_folder() {
  return prepare_working_copy_folder(app_folders_from_environment().cache / "working");
}

}  // namespace quiva::system
