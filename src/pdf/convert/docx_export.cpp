#include "pdf/convert/docx_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/path_policy.h"
#include "core/unicode.h"
#include "system/process.h"

namespace quiva {

namespace {

constexpr const char* kNotFound =
    "Convertitore pdf2docx non trovato. Verificare che pdf2docx-convert sia presente nella "
    "cartella pdf2docx/ accanto al programma";
constexpr const char* kCloseInWord =
    "Impossibile scrivere il file. Chiudi il documento se è aperto in Word e riprova.";

std::optional<std::string> executable_dir() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::nullopt;
  const std::string exe(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return exe.substr(0, slash);
}

// What tells one file at a path from another: a replaced file has a new inode or a new
// modification time.
struct FileIdentity {
  dev_t dev;
  ino_t ino;
  timespec mtime;
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_mtim};
}

}  // namespace

std::vector<std::string> docx_converter_dirs() {
  std::vector<std::string> dirs;
  if (auto exe = executable_dir()) {
    dirs.push_back(*exe + "/pdf2docx");
    dirs.push_back(*exe);
    dirs.push_back(*exe + "/../lib/quiva");
  }
#ifdef QUIVA_DEVELOPMENT_BUILD
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) {
    for (const char* rel :
         {"native/resources/pdf2docx", "resources/pdf2docx", "../native/resources/pdf2docx"}) {
      dirs.push_back((cwd / rel).lexically_normal().string());
    }
  }
#endif
  return dirs;
}

std::optional<std::string> locate_docx_converter() {
  for (const std::string& dir : docx_converter_dirs()) {
    const std::string candidate = dir + "/" + std::string(kDocxConverterName);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      return std::filesystem::path(candidate).lexically_normal().string();
    }
  }
  return std::nullopt;
}

[[nodiscard]] Result<void> run_docx_converter(const std::string& converter, std::string_view input,
                                              std::string_view output) {
  const std::string out(output);
  const std::optional<FileIdentity> before = identity_of(out);

  ProcessSpec spec;
  spec.program = converter;
  spec.args = {std::string(input), out};
  const std::string parent = std::filesystem::path(out).parent_path().string();
  spec.working_dir = parent.empty() ? "." : parent;
  auto outcome = run_process(spec);
  if (!outcome) {
    return fail(AppError::pdf("Errore avvio convertitore: " + outcome.error().message()));
  }

  if (outcome->succeeded()) {
    const std::optional<FileIdentity> after = identity_of(out);
    if (!after || (before && *after == *before)) {
      return fail(pdf_error("docx_not_created", "Il file DOCX non è stato creato"));
    }
    return {};
  }

  const std::string stdout_text = to_valid_utf8(outcome->stdout_text);
  const std::string stderr_text = to_valid_utf8(outcome->stderr_text);
  const nlohmann::json answer = nlohmann::json::parse(stdout_text, nullptr, false);
  if (answer.is_object()) {
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string()) {
      const std::string& text = error->get_ref<const std::string&>();
      if (text.find("Permission denied") != std::string::npos) {
        return fail(AppError::pdf(kCloseInWord));
      }
      return fail(AppError::pdf(text));
    }
  }
  std::string detail = !stderr_text.empty() ? stderr_text : stdout_text;
  if (detail.empty() && outcome->signal != 0) {
    detail = "il convertitore è stato terminato dal segnale " + std::to_string(outcome->signal);
  }
  return fail(AppError::pdf("Conversione fallita: " + detail));
}

[[nodiscard]] Result<void> pdf_to_docx(std::string_view path, std::string_view output_path) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  struct stat st {};
  if (::stat(input->c_str(), &st) != 0) return fail(AppError::file_not_found(*input));
  const std::optional<std::string> converter = locate_docx_converter();
  if (!converter) return fail(AppError::pdf(kNotFound));
  return run_docx_converter(*converter, *input, *output);
}

}  // namespace quiva
