#include "pdf/ocr/ocr.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/path_policy.h"
#include "core/unicode.h"
#include "system/process.h"

namespace quiva {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr const char* kTesseractMissing =
    "Tesseract OCR non trovato. Posizionare tesseract e tessdata/ nella cartella tesseract/ "
    "accanto al programma o installare il pacchetto tesseract-ocr";
constexpr const char* kHelperMissing =
    "Processore OCR non trovato. Verificare che ocr-process sia presente nella cartella del "
    "programma o nella sua cartella ocr/";

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.parent_path().empty()) return std::nullopt;
  return exe.parent_path();
}

bool metadata_readable(const fs::path& p) {
  std::error_code ec;
  return fs::status(p, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<std::string> first_existing(const std::vector<fs::path>& candidates) {
  for (const fs::path& p : candidates) {
    if (metadata_readable(p)) return p.string();
  }
  return std::nullopt;
}

// Everything before the first line feed, without a carriage return before it.
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

std::uint64_t count_or_zero(const ordered_json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return 0;
  const ordered_json& v = object[key];
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}

}  // namespace

void to_json(ordered_json& out, const OcrResult& result) {
  out = ordered_json{{"pages_processed", result.pages_processed},
                     {"output_path", result.output_path}};
}

std::optional<std::string> locate_tesseract() {
  if (auto dir = executable_dir()) {
    if (auto found = first_existing({*dir / "tesseract" / "tesseract", *dir / "tesseract"}))
      return found;
  }
  return find_in_path("tesseract");
}

Result<std::string> ocr_check_tesseract() {
  const auto program = locate_tesseract();
  if (!program) return fail(AppError::pdf(kTesseractMissing));
  ProcessSpec spec;
  spec.program = *program;
  spec.args = {"--version"};
  spec.timeout = std::chrono::seconds(30);
  const fs::path folder = fs::path(*program).parent_path();
  if (metadata_readable(folder / "tessdata"))
    spec.env.emplace_back("TESSDATA_PREFIX", folder.string());
  auto outcome = run_process(spec);
  if (!outcome)
    return fail(AppError::pdf("Errore esecuzione Tesseract: " + outcome.error().message()));
  if (!blank(outcome->stdout_text)) return first_line(outcome->stdout_text);
  if (!outcome->stderr_text.empty()) return first_line(outcome->stderr_text);
  return std::string("Tesseract installato");
}

Result<std::string> validate_ocr_language(std::string_view language) {
  const auto refused = [&] {
    return fail(AppError::pdf("Lingua OCR non valida: " + std::string(language)));
  };
  const std::string_view text = trim(language);
  if (text.empty() || text.size() > 64) return refused();
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view part =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (part.size() < 3 || part.size() > 8) return refused();
    for (char c : part) {
      if (!((c >= 'a' && c <= 'z') || c == '_')) return refused();
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return std::string(text);
}

std::optional<std::string> locate_ocr_helper() {
  const auto dir = executable_dir();
  if (!dir) return std::nullopt;
  return first_existing({*dir / "ocr" / "ocr-process", *dir / "ocr-process"});
}

OcrLine read_ocr_line(std::string_view line, const std::string& checked_output,
                      const ProgressSink& progress) {
  OcrLine answer;
  if (!is_valid_utf8(line)) return answer;
  const std::string_view text = trim(line);
  if (text.empty() || text.front() != '{') return answer;
  const ordered_json object = ordered_json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return answer;
  if (object.contains("progress")) {
    const ordered_json& p = object["progress"];
    OcrProgress step{count_or_zero(p, "current_page"), count_or_zero(p, "total_pages"), ""};
    if (p.is_object() && p.contains("status") && p["status"].is_string())
      step.status = p["status"].get<std::string>();
    progress.report(step);
  }
  if (object.contains("error") && object["error"].is_string()) {
    answer.error = object["error"].get<std::string>();
    return answer;
  }
  if (object.contains("success") && object["success"].is_boolean() &&
      object["success"].get<bool>()) {
    OcrResult result{count_or_zero(object, "pages_processed"), checked_output};
    if (object.contains("output_path") && object["output_path"].is_string())
      result.output_path = object["output_path"].get<std::string>();
    answer.success = std::move(result);
  }
  return answer;
}

Result<OcrResult> ocr_pdf(const ProgressSink& progress, std::string_view path,
                          std::string_view output_path, std::string_view language) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  auto accepted = validate_ocr_language(language);
  if (!accepted) return fail(accepted.error());
  const auto helper = locate_ocr_helper();
  if (!helper) return fail(AppError::pdf(kHelperMissing));
  if (*output != *input) {
    std::error_code ignored;
    fs::remove(*output, ignored);
  }

  std::optional<std::string> error;
  std::optional<OcrResult> success;
  ProcessSpec spec;
  spec.program = *helper;
  spec.args = {*input, *output, "--lang", *accepted, "--dpi", "150"};
  spec.max_output_bytes = 1u << 20;
  spec.on_stdout_line = [&](std::string_view line) {
    OcrLine read = read_ocr_line(line, *output, progress);
    if (read.error) {
      error = std::move(read.error);
      return LineAction::Stop;
    }
    if (read.success) success = std::move(read.success);
    return LineAction::Continue;
  };
  auto outcome = run_process(spec);
  if (!outcome) return fail(AppError::pdf("Errore avvio OCR: " + outcome.error().message()));
  if (error) return fail(AppError::pdf(*error));
  if (success) {
    progress.report(
        OcrProgress{success->pages_processed, success->pages_processed, "OCR completato!"});
    return *success;
  }
  if (!outcome->succeeded())
    return fail(pdf_error("ocr_failed", "OCR fallito con errore sconosciuto"));
  return fail(pdf_error("ocr_no_result", "OCR non ha prodotto risultati"));
}

}  // namespace quiva
