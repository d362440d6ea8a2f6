#include "pdf/print/print.h"

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "core/system_error.h"
#include "core/unicode.h"
#include "pdf/objects/qpdf_save.h"
#include "system/shared_library.h"

namespace quiva {

namespace {

constexpr std::uint32_t kMaxCopies = 999;
constexpr std::size_t kMaxPrinterNameUnits = 220;

// The texts of one way of printing: print_pdf's and the dialog's.
struct Messages {
  const char* save_failed;
};
constexpr Messages kPrintMessages{"Salvataggio temp fallito: "};
constexpr Messages kDialogMessages{"Salvataggio temp: "};

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  std::size_t got = 0;
  while (got < b.size()) {
    ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string out;
  char hex[3];
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02x", b[i]);
    out += hex;
  }
  return out;
}

// A folder only this user can enter, removed with what it holds when the holder goes.
class PrivateFolder {
 public:
  static Result<PrivateFolder> create() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/quiva-print-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      return fail(AppError::pdf("Creazione temp dir fallita: " + system_error_text(errno)));
    PrivateFolder folder;
    folder.path_ = pattern;
    return folder;
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  PrivateFolder(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  PrivateFolder() = default;
  std::string path_;
};

// The document at `path` reduced to `keep` (0-based indexes, all below the page count),
// written into `folder`; returns the copy's path.
Result<std::string> write_subset(QPDF& pdf, const std::set<std::uint32_t>& keep,
                                 const PrivateFolder& folder, const Messages& messages) {
  auto removed = qpdf_call("Caricamento fallito: ", [&] {
    QPDFPageDocumentHelper pages(pdf);
    auto all = pages.getAllPages();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!keep.count(static_cast<std::uint32_t>(i))) pages.removePage(all[i]);
    }
  });
  if (!removed) return fail(removed.error());
  std::string copy = folder.path() + "/quiva-print-" + random_uuid() + ".pdf";
  auto saved = save_qpdf(pdf, copy);
  if (!saved) return fail(AppError::pdf(messages.save_failed + saved.error().error.message()));
  return copy;
}

Result<std::uint32_t> page_count_of(QPDF& pdf) {
  return qpdf_call("Caricamento fallito: ", [&] {
    return static_cast<std::uint32_t>(QPDFPageDocumentHelper(pdf).getAllPages().size());
  });
}

AppError no_pages_selected() {
  return pdf_error("no_pages_selected", "Nessuna pagina valida selezionata");
}

struct JobFailure {
  int status;
  std::string text;
};

// libcups, loaded at the first print or printer listing.
struct Cups {
  decltype(&cupsLastError) last_error = nullptr;
  decltype(&cupsLastErrorString) last_error_string = nullptr;
  decltype(&cupsGetNamedDest) get_named_dest = nullptr;
  decltype(&cupsGetDests2) get_dests = nullptr;
  decltype(&cupsFreeDests) free_dests = nullptr;
  decltype(&cupsGetOption) get_option = nullptr;
  decltype(&cupsAddOption) add_option = nullptr;
  decltype(&cupsFreeOptions) free_options = nullptr;
  decltype(&cupsCreateJob) create_job = nullptr;
  decltype(&cupsCancelJob2) cancel_job = nullptr;
  decltype(&cupsStartDocument) start_document = nullptr;
  decltype(&cupsWriteRequestData) write_request_data = nullptr;
  decltype(&cupsFinishDocument) finish_document = nullptr;
};

Result<Cups> bind_cups() {
  auto lib = SharedLibrary::open("libcups.so.2");
  if (!lib) return fail(lib.error());
  Cups c;
  for (const Result<void>& bound :
       {lib->bind("cupsLastError", c.last_error),
        lib->bind("cupsLastErrorString", c.last_error_string),
        lib->bind("cupsGetNamedDest", c.get_named_dest), lib->bind("cupsGetDests2", c.get_dests),
        lib->bind("cupsFreeDests", c.free_dests), lib->bind("cupsGetOption", c.get_option),
        lib->bind("cupsAddOption", c.add_option), lib->bind("cupsFreeOptions", c.free_options),
        lib->bind("cupsCreateJob", c.create_job), lib->bind("cupsCancelJob2", c.cancel_job),
        lib->bind("cupsStartDocument", c.start_document),
        lib->bind("cupsWriteRequestData", c.write_request_data),
        lib->bind("cupsFinishDocument", c.finish_document)}) {
    if (!bound) return fail(bound.error());
  }
  return c;
}

const Result<Cups>& cups() {
  static const Result<Cups> bound = bind_cups();
  return bound;
}

JobFailure last_cups_failure(const Cups& cups) {
  const char* text = cups.last_error_string();
  return {static_cast<int>(cups.last_error()), text != nullptr ? text : ""};
}

// One job of `copies` copies of the PDF `file` on `printer` (the default destination when
// empty).
tl::expected<void, JobFailure> send_job(const std::string& printer, const std::string& file,
                                        const std::string& title, std::uint32_t copies) {
  if (!cups()) return tl::unexpected(JobFailure{0, cups().error().message()});
  const Cups& api = *cups();
  std::string name = printer;
  if (name.empty()) {
    cups_dest_t* dest = api.get_named_dest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) {
      JobFailure failure = last_cups_failure(api);
      if (failure.status < IPP_STATUS_REDIRECTION_OTHER_SITE)
        failure = {static_cast<int>(IPP_STATUS_ERROR_NOT_FOUND), "Nessuna stampante predefinita"};
      return tl::unexpected(failure);
    }
    name = dest->name;
    api.free_dests(1, dest);
  }

  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return tl::unexpected(JobFailure{0, system_error_text(errno)});

  cups_option_t* options = nullptr;
  int count = api.add_option("copies", std::to_string(copies).c_str(), 0, &options);
  const int job = api.create_job(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), count, options);
  api.free_options(count, options);
  if (job == 0) return tl::unexpected(last_cups_failure(api));

  auto cancel = [&](JobFailure failure) {
    api.cancel_job(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return tl::unexpected(std::move(failure));
  };
  if (api.start_document(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE)
    return cancel(last_cups_failure(api));
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      api.finish_document(CUPS_HTTP_DEFAULT, name.c_str());
      return cancel({0, system_error_text(error)});
    }
    if (n == 0) break;
    if (api.write_request_data(CUPS_HTTP_DEFAULT, buffer.data(), static_cast<std::size_t>(n)) !=
        HTTP_STATUS_CONTINUE) {
      api.finish_document(CUPS_HTTP_DEFAULT, name.c_str());
      return cancel(last_cups_failure(api));
    }
  }
  if (api.finish_document(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    return cancel(last_cups_failure(api));
  return {};
}

std::string failure_text(const char* lead, const JobFailure& failure) {
  std::string text = std::string(lead) + std::to_string(failure.status) + ")";
  if (!failure.text.empty()) text += ": " + failure.text;
  return text;
}

std::string title_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Counts UTF-16 code units and looks for the characters a printer name may not hold.
bool has_forbidden_character(std::string_view name, std::size_t& utf16_units) {
  utf16_units = 0;
  bool forbidden = false;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    char32_t cp;
    std::size_t length;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if ((lead >> 5) == 0x6) {
      cp = lead & 0x1f;
      length = 2;
    } else if ((lead >> 4) == 0xe) {
      cp = lead & 0x0f;
      length = 3;
    } else {
      cp = lead & 0x07;
      length = 4;
    }
    for (std::size_t k = 1; k < length && i + k < name.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3f);
    i += length;
    utf16_units += cp >= 0x10000 ? 2 : 1;
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) forbidden = true;
    if (cp < 0x80 &&
        std::string_view("\"%&/<>\\^|").find(static_cast<char>(cp)) != std::string_view::npos)
      forbidden = true;
  }
  return forbidden;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const PrinterInfo& printer) {
  j = nlohmann::ordered_json{{"name", printer.name},
                             {"driver", printer.driver},
                             {"port", printer.port},
                             {"is_default", printer.is_default}};
}

std::string strip_uri_userinfo(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::string(uri);
  const auto authority = scheme_end + 3;
  auto authority_end = uri.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = uri.size();
  const auto at = uri.substr(authority, authority_end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(uri);
  return std::string(uri.substr(0, authority)) + std::string(uri.substr(authority + at + 1));
}

Result<std::vector<PrinterInfo>> list_printers() {
  if (!cups())
    return fail(AppError::pdf("Impossibile elencare stampanti: " + cups().error().message()));
  const Cups& api = *cups();
  cups_dest_t* dests = nullptr;
  const int count = api.get_dests(CUPS_HTTP_DEFAULT, &dests);
  if (count == 0 && api.last_error() > IPP_STATUS_OK_EVENTS_COMPLETE &&
      api.last_error() != IPP_STATUS_ERROR_NOT_FOUND) {
    const char* text = api.last_error_string();
    return fail(AppError::pdf(std::string("Impossibile elencare stampanti: ") +
                              (text != nullptr ? text : "")));
  }
  std::vector<PrinterInfo> printers;
  printers.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    PrinterInfo info;
    info.name = dest.name != nullptr ? dest.name : "";
    if (dest.instance != nullptr) info.name += std::string("/") + dest.instance;
    const char* model = api.get_option("printer-make-and-model", dest.num_options, dest.options);
    const char* uri = api.get_option("device-uri", dest.num_options, dest.options);
    info.driver = model != nullptr ? model : "";
    info.port = uri != nullptr ? strip_uri_userinfo(uri) : "";
    info.is_default = dest.is_default != 0;
    printers.push_back(std::move(info));
  }
  api.free_dests(count, dests);
  return printers;
}

Result<std::string> validate_printer_name(const std::string& name) {
  if (trim_white_space(name).empty()) return fail(AppError::pdf("Invalid printer name: empty"));
  std::size_t units = 0;
  const bool forbidden = has_forbidden_character(name, units);
  if (units > kMaxPrinterNameUnits) {
    return fail(AppError::pdf("Invalid printer name: longer than " +
                              std::to_string(kMaxPrinterNameUnits) + " UTF-16 units"));
  }
  if (forbidden) return fail(AppError::pdf("Invalid printer name: unsupported characters"));
  return name;
}

std::vector<std::uint32_t> dialog_page_indices(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> out;
  if (first == 0 || last < first) return out;
  out.reserve(last - first + 1);
  for (std::uint32_t p = first; p <= last; ++p) out.push_back(p - 1);
  return out;
}

Result<void> print_pdf(std::string_view path, std::optional<std::vector<std::uint32_t>> pages,
                       std::uint32_t copies, std::optional<std::string> printer) {
  auto checked = check_read_path(path);
  if (!checked) return fail(checked.error());
  if (copies == 0 || copies > kMaxCopies)
    return fail(AppError::pdf("Il numero di copie deve essere compreso tra 1 e 999"));
  if (copies >= 2 && !printer)
    return fail(AppError::pdf("Seleziona una stampante per inviare piu copie"));
  if (printer) {
    auto valid = validate_printer_name(*printer);
    if (!valid) return fail(valid.error());
  }

  std::string file = *checked;
  std::optional<PrivateFolder> folder;
  if (pages) {
    auto pdf = qpdf_load_file(*checked);
    if (!pdf) return fail(AppError::pdf("Caricamento fallito: " + pdf.error().message()));
    auto count = page_count_of(**pdf);
    if (!count) return fail(count.error());
    if (pages->empty()) return fail(no_pages_selected());
    std::set<std::uint32_t> keep;
    for (auto index : *pages) {
      if (index >= *count) return fail(no_pages_selected());
      keep.insert(index);
    }
    auto made = PrivateFolder::create();
    if (!made) return fail(made.error());
    folder.emplace(std::move(*made));
    auto copy = write_subset(**pdf, keep, *folder, kPrintMessages);
    if (!copy) return fail(copy.error());
    file = *copy;
  }

  auto sent = send_job(printer.value_or(""), file, title_of(*checked), copies);
  if (!sent) {
    return fail(AppError::pdf(failure_text(
        printer ? "Stampa fallita (CUPS code: " : "Stampa nativa fallita (code: ", sent.error())));
  }
  return {};
}

Result<void> open_in_system(std::string_view path, const SystemOpener& open) {
  std::string target;
  if (path.starts_with("http://") || path.starts_with("https://")) {
    target = std::string(path);
  } else {
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(path), ec);
    if (ec || !(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)))
      return fail(AppError::pdf("Invalid path or URL scheme"));
    auto checked = check_read_path(path);
    if (!checked) return fail(checked.error());
    target = std::move(*checked);
  }
  auto opened = open(target);
  if (!opened) return fail(AppError::pdf("Apertura sistema fallita: " + opened.error().message()));
  return {};
}

Result<bool> print_with_dialog(std::string_view path, std::uint32_t total_pages,
                               const PrintChooser& choose) {
  auto checked = check_read_path(path);
  if (!checked) return fail(checked.error());
  auto pdf = qpdf_load_file(*checked);
  std::optional<std::uint32_t> real_count;
  if (pdf) {
    auto count = page_count_of(**pdf);
    if (count) real_count = *count;
  }
  auto chosen = choose(real_count.value_or(total_pages));
  if (!chosen) return fail(chosen.error());
  if (!*chosen) return false;
  const PrintChoice& choice = **chosen;

  std::string file = *checked;
  std::optional<PrivateFolder> folder;
  if (choice.pages) {
    if (!pdf) return fail(AppError::pdf("Caricamento fallito: " + pdf.error().message()));
    if (!real_count) return fail(AppError::pdf("Caricamento fallito: pagine illeggibili"));
    std::set<std::uint32_t> keep;
    for (auto index : *choice.pages) {
      if (index < *real_count) keep.insert(index);
    }
    if (keep.empty()) return fail(no_pages_selected());
    if (keep.size() < *real_count) {
      auto made = PrivateFolder::create();
      if (!made) return fail(made.error());
      folder.emplace(std::move(*made));
      auto copy = write_subset(**pdf, keep, *folder, kDialogMessages);
      if (!copy) return fail(copy.error());
      file = *copy;
    }
  }
  auto valid = validate_printer_name(choice.printer);
  if (!valid) return fail(valid.error());
  const std::uint32_t copies = choice.copies == 0 ? 1 : choice.copies;
  if (copies > kMaxCopies)
    return fail(AppError::pdf("Il numero di copie deve essere compreso tra 1 e 999"));
  auto sent = send_job(choice.printer, file, title_of(*checked), copies);
  if (!sent) return fail(AppError::pdf(failure_text("Stampa fallita (code: ", sent.error())));
  return true;
}

}  // namespace quiva
