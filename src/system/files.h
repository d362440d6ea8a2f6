// The home folder and the PDF files of one folder, for the front end's home screen.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quiva {

// One listed file. Serialised as {"name", "path", "is_dir"} in that order.
struct PdfFileEntry {
  std::string name;     // the file name with its extension, as UTF-8 (bad bytes become U+FFFD)
  std::string path;     // the checked folder path joined with the name, converted the same way
  bool is_dir = false;  // always false: only files are listed

  bool operator==(const PdfFileEntry&) const = default;
};

void to_json(nlohmann::ordered_json& out, const PdfFileEntry& entry);

// The user's home folder: $HOME when it is set and absolute, otherwise the password database's
// entry of the real user. Not passed through the path policy. Fails with the Pdf error
// "Impossibile trovare la home directory" when neither gives a folder.
[[nodiscard]] Result<std::string> get_home_dir();

// The PDF files directly in `dir_path` (never in subfolders): regular files, following links,
// whose extension is "pdf" in any ASCII case. Sorted stably by the full-Unicode lower-cased
// name compared as UTF-8 bytes. The folder goes through the read check first and its refusal
// is returned as is; a missing or unreadable folder gives an empty list. Entries that cannot be
// read are skipped.
[[nodiscard]] Result<std::vector<PdfFileEntry>> list_pdf_files(std::string_view dir_path);

}  // namespace quiva
