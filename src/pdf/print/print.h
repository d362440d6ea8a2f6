// Printing through CUPS, in-process (libcups): the installed printers, one print job per call
// (its copies as the job's "copies" attribute), and printing after a print dialog.
//
// A page subset is printed from a reduced copy of the document written into a private folder
// (mode 0700, made fresh for the call under $TMPDIR or /tmp) and removed, with its folder, as
// soon as the job has been handed to the print server. A printer is named to CUPS only as the
// job's printer URI (one IPP attribute); no command line ever carries it.
//
// Every call talks to the print server that libcups is configured for (CUPS_SERVER,
// client.conf, else the local socket), on the calling thread; none takes a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"

namespace quiva {

// One print destination.
struct PrinterInfo {
  std::string name;    // the queue's name ("name/instance" for an instance)
  std::string driver;  // the make and model ("printer-make-and-model"), "" when unknown
  std::string port;    // the device URI without user name or password, "" when unknown
  bool is_default = false;
};

void to_json(nlohmann::ordered_json& j, const PrinterInfo& printer);

// The destinations libcups knows (cupsGetDests2), in its order, the default one marked (the
// server's default, or the user's choice in lpoptions, LPDEST or PRINTER). No printer is an
// empty list. A print server that cannot be reached: "Impossibile elencare stampanti: " and
// the library's text (kind "pdf").
[[nodiscard]] Result<std::vector<PrinterInfo>> list_printers();

// Prints the PDF at `path` (read-checked) in `copies` copies (1..999) as one job, on `printer`
// or, without one, on the default destination. `pages` (0-based indexes, order and repeats
// ignored) prints those pages only, in document order. Errors (kind "pdf"): copies out of
// range ("Il numero di copie deve essere compreso tra 1 e 999"), several copies without a
// printer ("Seleziona una stampante per inviare piu copie"), a name validate_printer_name
// refuses, an unreadable file ("Caricamento fallito: ..."), an empty or out-of-range page list
// (coded `no_pages_selected`), the private folder or the copy that cannot be written
// ("Creazione temp dir fallita: ...", "Salvataggio temp fallito: ..."), no default printer or
// a job the server refuses ("Stampa nativa fallita (code: N): ..." without a printer,
// "Stampa fallita (CUPS code: N): ..." with one; N is the IPP status).
[[nodiscard]] Result<void> print_pdf(std::string_view path,
                                     std::optional<std::vector<std::uint32_t>> pages,
                                     std::uint32_t copies, std::optional<std::string> printer);

// What the user chose in a print dialog.
struct PrintChoice {
  std::string printer;       // the destination's name
  std::uint32_t copies = 1;  // 0 counts as 1
  // 0-based page indexes; nullopt prints every page.
  std::optional<std::vector<std::uint32_t>> pages;
};

// Shows a print dialog for a document of `page_count` pages: the user's choice, or nullopt
// when the dialog was dismissed.
using PrintChooser = std::function<Result<std::optional<PrintChoice>>(std::uint32_t page_count)>;

// Prints the PDF at `path` (read-checked) as the user chooses in `choose`: true once the job is
// handed over, false when the dialog was dismissed (nothing printed, nothing written). The
// dialog is given the document's real page count (`total_pages` only when the file cannot be
// counted), and the chosen pages are clamped to it: pages beyond the end are dropped, and a
// choice left with no page fails with `no_pages_selected`. Other errors as print_pdf, with
// "Salvataggio temp: ..." and "Stampa fallita (code: N): ..." as their texts.
[[nodiscard]] Result<bool> print_with_dialog(std::string_view path, std::uint32_t total_pages,
                                             const PrintChooser& choose);

// Hands `path` to the system's default handler through `open`: a web link ("http://" or
// "https://", lower case) as it is; anything else must be an existing folder or regular file
// (links followed) that passes the read check, and goes as its checked path. Errors (kind
// "pdf"): "Invalid path or URL scheme" for anything else, the read check's refusal unchanged,
// and "Apertura sistema fallita: " with the opener's message when `open` fails.
using SystemOpener = std::function<Result<void>(const std::string& target)>;
[[nodiscard]] Result<void> open_in_system(std::string_view path, const SystemOpener& open);

// The name unchanged when it is a usable printer name, else kind "pdf": "Invalid printer name:
// empty" (nothing but white space), "Invalid printer name: longer than 220 UTF-16 units",
// "Invalid printer name: unsupported characters" (controls U+0000-U+001F and U+007F-U+009F,
// and " % & / < > \ ^ |).
[[nodiscard]] Result<std::string> validate_printer_name(const std::string& name);

// The 0-based indexes first-1 .. last-1 of a dialog's 1-based inclusive range (none when last
// is below first or first is 0).
std::vector<std::uint32_t> dialog_page_indices(std::uint32_t first, std::uint32_t last);

// `uri` without the user name and password of its authority ("smb://u:p@host/q" ->
// "smb://host/q"); anything else unchanged.
std::string strip_uri_userinfo(std::string_view uri);

}  // namespace quiva
