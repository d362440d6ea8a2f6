// The program files of an installed copy, replaced by a newer release.
//
// The copy is installed as a folder tree (the CMake install rules: bin/quiva beside its helper
// programs, lib/quiva, share/...). A release arrives as a zip archive of the same tree, already
// verified by its signature. stage_update() unpacks it into the folder ".quiva-update" of the
// install root and writes the journal "pending.json" there last; apply_staged_update(), called at
// the next start before anything else, renames each staged file over its installed one (each
// rename is atomic, and a start interrupted half-way finishes the journal at the following one)
// and then removes the staging folder. Nothing outside the install root is ever written, and
// nothing is written there before the archive has been read whole and found sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace quiva::system {

inline constexpr std::string_view kStagingFolder = ".quiva-update";
inline constexpr std::string_view kJournalName = "pending.json";
// The archive must hold the program itself at this path.
inline constexpr std::string_view kProgramEntry = "bin/quiva";

// Where the running program's files are, and whether they may be replaced by it.
struct InstallLayout {
  std::filesystem::path root;  // the folder that holds bin/quiva
  // Installed under /usr (a distribution package): updates come from the package manager.
  bool package_managed = false;
};

// The layout of the running executable (/proc/self/exe): its folder's parent when that folder is
// named "bin", else its folder.
InstallLayout install_layout_of_running_program();
InstallLayout install_layout_of(const std::filesystem::path& executable);

struct StagedUpdate {
  std::string version;
  std::vector<std::string> files;  // relative to the install root
};

// Unpacks the zip archive at `archive` into root/.quiva-update (an older staging is replaced)
// and writes the journal for `version`. Refused, before anything is written: an entry whose
// name is absolute, holds "..", "." or an empty component, or a backslash; a link or any other
// entry that is not a file or a folder; a name given twice; an archive without kProgramEntry;
// more than 4 GiB unpacked. AppError::io with the reason.
Result<StagedUpdate> stage_update(const std::filesystem::path& root,
                                  const std::filesystem::path& archive, const std::string& version);

// The journal of root/.quiva-update, or nothing when no update is staged.
std::optional<StagedUpdate> read_staged_update(const std::filesystem::path& root);

// Staging and applying hold an exclusive lock on the install root's folder: a staging that is
// being written is neither applied nor dropped, and two stagings never run at once (the second
// is refused with "Another update is being readied").
//
// Applies a staged update: each file of the journal still staged is renamed over its place
// (folders made as needed, mode kept from the archive), then the staging folder is removed.
// Gives the applied update, nothing when none was staged. A failure leaves the journal, so the
// next start goes on from where this one stopped.
Result<std::optional<StagedUpdate>> apply_staged_update(const std::filesystem::path& root);

// Removes a staged update that was not applied (nothing when there is none).
void discard_staged_update(const std::filesystem::path& root);

}  // namespace quiva::system
