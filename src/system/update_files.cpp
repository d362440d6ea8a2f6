#include "system/update_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/system_error.h"

namespace quiva::system {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxUnpacked = 4ull << 30;

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

AppError staging_error(const std::string& what) {
  return AppError::io("The update is not valid: " + what);
}

// A relative name of plain components: no leading "/", no "." or ".." or empty component, no
// backslash (a folder entry's one trailing "/" is taken off by the caller).
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  while (true) {
    const auto slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

struct Entry {
  zip_uint64_t index;
  std::string name;
  bool folder;
  bool executable;
  zip_uint64_t size;
};

Result<std::vector<Entry>> list_entries(zip_t* archive) {
  std::vector<Entry> entries;
  std::set<std::string> seen;
  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return fail(staging_error("an entry of the archive cannot be read"));
    std::string name = st.name;
    const bool folder = !name.empty() && name.back() == '/';
    if (folder) name.pop_back();
    if (!safe_name(name)) return fail(staging_error("a name the archive may not hold: " + name));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    bool executable = false;
    if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system,
                                         &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const mode_t mode = attributes >> 16;
      const mode_t type = mode & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return fail(staging_error("an entry that is not a file: " + name));
      if (type == S_IFDIR && !folder)
        return fail(staging_error("a folder without a trailing '/': " + name));
      executable = (mode & 0111) != 0;
    }
    if (!seen.insert(name).second) return fail(staging_error("a name given twice: " + name));
    total += st.size;
    if (total > kMaxUnpacked) return fail(staging_error("the archive is too large"));
    entries.push_back({static_cast<zip_uint64_t>(i), name, folder, executable, st.size});
  }
  // A file may not also be the folder of another entry.
  for (const Entry& e : entries) {
    if (e.folder) continue;
    const auto below = seen.lower_bound(e.name + "/");
    if (below != seen.end() && below->rfind(e.name + "/", 0) == 0)
      return fail(staging_error("a file and a folder of the same name: " + e.name));
  }
  if (!seen.count(std::string(kProgramEntry)))
    return fail(staging_error("the archive does not hold " + std::string(kProgramEntry)));
  return entries;
}

Result<void> unpack(zip_t* archive, const Entry& entry, const fs::path& target) {
  std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return fail(staging_error("an entry cannot be read: " + entry.name));
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      entry.executable ? 0755 : 0644));
  if (!out) return fail(AppError::io(system_error_text(errno)));
  char buffer[1 << 16];
  zip_uint64_t written = 0;
  while (true) {
    const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
    if (n < 0) return fail(staging_error("a damaged entry: " + entry.name));
    if (n == 0) break;
    written += static_cast<zip_uint64_t>(n);
    if (written > entry.size) return fail(staging_error("an entry longer than declared"));
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(AppError::io(system_error_text(errno)));
      }
      done += w;
    }
  }
  if (written != entry.size) return fail(staging_error("a truncated entry: " + entry.name));
  if (::fchmod(out.get(), entry.executable ? 0755 : 0644) != 0 || ::fsync(out.get()) != 0)
    return fail(AppError::io(system_error_text(errno)));
  return {};
}

Result<void> create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec.message()));
  return {};
}

// An exclusive flock on the install root's folder, held while a staging is written or applied,
// so that a second start never applies or drops a staging that another copy is still writing.
// Empty when another holder has it.
UniqueFd lock_root(const fs::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd();
  return fd;
}

}  // namespace

InstallLayout install_layout_of(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  InstallLayout layout;
  layout.root = folder.filename() == "bin" ? folder.parent_path() : folder;
  layout.package_managed = layout.root == "/usr";
  return layout;
}

InstallLayout install_layout_of_running_program() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return install_layout_of(ec ? fs::path() : exe);
}

Result<StagedUpdate> stage_update(const fs::path& root, const fs::path& archive_path,
                                  const std::string& version) {
  int error = 0;
  std::unique_ptr<zip_t, ZipClose> archive(
      zip_open(archive_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return fail(staging_error("not a zip archive"));
  auto entries = list_entries(archive.get());
  if (!entries) return fail(entries.error());

  const UniqueFd lock = lock_root(root);
  if (!lock) return fail(AppError::io("Another update is being readied"));
  const fs::path staging = root / kStagingFolder;
  discard_staged_update(root);
  const fs::path files = staging / "files";
  if (auto made = create_folders(files); !made) return fail(made.error());
  StagedUpdate staged{version, {}};
  for (const Entry& entry : *entries) {
    const fs::path target = files / entry.name;
    auto done = entry.folder ? create_folders(target) : create_folders(target.parent_path());
    if (done && !entry.folder) {
      done = unpack(archive.get(), entry, target);
      if (done) staged.files.push_back(entry.name);
    }
    if (!done) {
      discard_staged_update(root);
      return fail(done.error());
    }
  }
  const nlohmann::json journal = {{"version", version}, {"files", staged.files}};
  if (auto written = write_file_atomically((staging / kJournalName).string(), journal.dump());
      !written) {
    discard_staged_update(root);
    return fail(written.error());
  }
  return staged;
}

std::optional<StagedUpdate> read_staged_update(const fs::path& root) {
  const fs::path journal = root / kStagingFolder / kJournalName;
  UniqueFd fd(::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > (16u << 20)) return std::nullopt;
  }
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("version") || !parsed["version"].is_string() ||
      !parsed.contains("files") || !parsed["files"].is_array())
    return std::nullopt;
  StagedUpdate staged{parsed["version"].get<std::string>(), {}};
  for (const auto& file : parsed["files"]) {
    if (!file.is_string() || !safe_name(file.get<std::string>())) return std::nullopt;
    staged.files.push_back(file.get<std::string>());
  }
  return staged;
}

Result<std::optional<StagedUpdate>> apply_staged_update(const fs::path& root) {
  if (!fs::exists(root / kStagingFolder)) return std::optional<StagedUpdate>();
  const UniqueFd lock = lock_root(root);
  if (!lock) return std::optional<StagedUpdate>();  // being written: left to a later start
  auto staged = read_staged_update(root);
  if (!staged) {
    // A staging folder without a sound journal was never complete: it is dropped.
    discard_staged_update(root);
    return std::optional<StagedUpdate>();
  }
  const fs::path files = root / kStagingFolder / "files";
  for (const std::string& name : staged->files) {
    const fs::path from = files / name;
    const fs::path to = root / name;
    std::error_code ec;
    const auto status = fs::symlink_status(from, ec);
    if (ec || status.type() == fs::file_type::not_found) continue;  // moved by an earlier start
    if (status.type() != fs::file_type::regular)
      return fail(staging_error("a staged file that is not a regular file: " + name));
    if (auto made = create_folders(to.parent_path()); !made) return fail(made.error());
    if (::rename(from.c_str(), to.c_str()) != 0)
      return fail(AppError::io(name + ": " + system_error_text(errno)));
  }
  discard_staged_update(root);
  return staged;
}

void discard_staged_update(const fs::path& root) {
  std::error_code ec;
  fs::remove_all(root / kStagingFolder, ec);
}

}  // namespace quiva::system
