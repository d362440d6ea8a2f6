#include "pdf/batch/batch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "core/ordered_jobs.h"
#include "core/path_policy.h"
#include "core/unicode.h"
#include "pdf/document/document.h"
#include "pdf/document/security.h"
#include "pdf/engine/pdfium.h"
#include "pdf/pages/pages.h"
#include "pdf/render/render.h"
#include "pdf/watermark/watermark.h"

namespace quiva {

namespace {

namespace fs = std::filesystem;

// The settings of `params`: a key that is missing or of another kind gives the default.
struct Settings {
  const nlohmann::json* params;

  const nlohmann::json* find(const char* key) const {
    if (params == nullptr || !params->is_object()) return nullptr;
    const auto it = params->find(key);
    return it == params->end() ? nullptr : &*it;
  }
  std::string text(const char* key, const char* fallback) const {
    const nlohmann::json* v = find(key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
  }
  float number(const char* key, float fallback) const {
    const nlohmann::json* v = find(key);
    return v && v->is_number() ? static_cast<float>(v->get<double>()) : fallback;
  }
  // A non-negative JSON integer taken modulo 65,536; 90 for anything else.
  std::uint16_t degrees() const {
    const nlohmann::json* v = find("degrees");
    if (v && v->is_number_unsigned()) return static_cast<std::uint16_t>(v->get<std::uint64_t>());
    if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0)
      return static_cast<std::uint16_t>(v->get<std::int64_t>());
    return 90;
  }
};

const char* suffix_of(std::string_view operation) {
  if (operation == "rotate") return "_ruotato.pdf";
  if (operation == "compress") return "_compresso.pdf";
  if (operation == "password") return "_protetto.pdf";
  if (operation == "watermark") return "_filigrana.pdf";
  if (operation == "export_images") return "";
  return nullptr;
}

std::string page_image_name(const std::string& folder, const std::string& stem, std::uint32_t n) {
  std::string number = std::to_string(n);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return folder + "/" + stem + "_p" + number + ".png";
}

Result<std::string> run_one(const std::string& file, std::string_view operation,
                            const std::string& output, const Settings& settings) {
  if (operation == "rotate") return rotate_document_pages(file, settings.degrees(), output);
  if (operation == "compress") {
    auto compressed = compress_document(file, output);
    if (!compressed) return fail(compressed.error());
    return output;
  }
  if (operation == "password") {
    const std::string user = settings.text("user_password", "");
    const std::string owner = settings.text("owner_password", "");
    if (user.empty()) return fail(pdf_error("password_required", "Password utente richiesta"));
    if (auto encrypted = encrypt_document(file, user, owner, output); !encrypted)
      return fail(encrypted.error());
    return output;
  }
  if (operation == "watermark") {
    WatermarkRequest request;
    request.path = file;
    request.output_path = output;
    request.watermark_text = settings.text("text", "BOZZA");
    request.font_size = settings.number("font_size", 72);
    request.opacity = settings.number("opacity", 0.15f);
    request.rotation = settings.number("rotation", 45);
    request.color = settings.text("color", "#888888");
    request.position = settings.text("position", "center");
    if (auto stamped = watermark_document(std::move(request)); !stamped)
      return fail(stamped.error());
    return output;
  }
  if (operation == "export_images") {
    const float scale = settings.number("scale", 2);
    auto info = read_document_info(file);
    if (!info) return fail(info.error());
    std::error_code ec;
    fs::create_directories(output, ec);
    if (ec) return fail(AppError::io(ec.message()));
    const std::string stem = batch_stem(file);
    for (std::uint32_t p = 0; p < info->page_count; ++p) {
      auto written = render_page_to_file(file, page_image_name(output, stem, p + 1), p, scale);
      if (!written) return fail(written.error());
    }
    return output;
  }
  return fail(AppError::pdf("Operazione non supportata: " + std::string(operation)));
}

}  // namespace

std::string batch_stem(std::string_view path) {
  const fs::path p{std::string(path)};
  if (!p.has_filename()) return "document";
  const std::string name = p.filename().string();
  if (!is_valid_utf8(name)) return "document";
  return p.stem().string();
}

Result<std::vector<std::string>> batch_process(const std::vector<std::string>& files,
                                               std::string_view operation,
                                               std::string_view output_dir,
                                               const nlohmann::json* params,
                                               const ProgressSink& progress) {
  const auto report = [&](std::size_t current, std::string file) {
    progress.report(BatchProgress{static_cast<std::int64_t>(current),
                                  static_cast<std::int64_t>(files.size()), std::move(file)});
  };
  if (files.empty()) return fail(pdf_error("no_file_selected", "Nessun file selezionato"));
  std::vector<std::string> inputs;
  for (const std::string& file : files) {
    auto checked = check_read_path(file);
    if (!checked) return fail(checked.error());
    inputs.push_back(std::move(*checked));
  }
  auto folder = check_write_path(output_dir);
  if (!folder) return fail(folder.error());
  const std::string& d = *folder;

  // Every output named before any work: two inputs of one stem would overwrite each other's
  // output, and an output that is an input would replace a file the batch still has to read.
  const char* suffix = suffix_of(operation);
  std::vector<std::string> outputs;
  for (const std::string& file : files)
    outputs.push_back(d + "/" + batch_stem(file) + (suffix ? suffix : ""));
  if (suffix != nullptr) {
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < inputs.size(); ++i) taken.emplace(inputs[i], files.size() + i);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string normal = fs::path(outputs[i]).lexically_normal().string();
      const auto [at, fresh] = taken.emplace(normal, i);
      if (fresh) continue;
      if (at->second >= files.size())
        return fail(pdf_error("batch_output_conflict", "Il file di destinazione " + outputs[i] +
                                                           " coincide con il file di origine " +
                                                           files[at->second - files.size()] +
                                                           ": nessun file elaborato"));
      return fail(
          pdf_error("batch_output_conflict", "Due file darebbero lo stesso file di destinazione " +
                                                 outputs[i] + " (" + files[at->second] + " e " +
                                                 files[i] + "): nessun file elaborato"));
    }
  }

  std::error_code ec;
  fs::create_directories(d, ec);
  if (ec) return fail(AppError::io("Creazione cartella output fallita: " + ec.message()));

  const Settings settings{params};
  // What makes every file fail is found at the first file, after its progress event, before any
  // work starts.
  if (suffix == nullptr ||
      (operation == "password" && settings.text("user_password", "").empty())) {
    report(0, files[0]);
    return fail(run_one(files[0], operation, outputs[0], settings).error());
  }

  // Files side by side, as many as the engine has instances (and the machine cores); the
  // progress still counts them up in order, a file reported once those before it are done. A
  // file done ahead of its turn waits in a hidden staging file beside its output and takes the
  // output's name only when every file before it succeeded, so a failure leaves exactly the
  // outputs of the files before it, as a run of one file at a time does. Page images go to a
  // folder of their own files, which cannot be staged that way: they run one file at a time.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      operation == "export_images" ? 1 : std::clamp<std::size_t>(engine_instance_count(), 1, cores);
  std::vector<std::string> staged = outputs;
  if (workers > 1) {
    const std::string tag = ".quiva-batch-" + std::to_string(::getpid()) + "-";
    for (std::size_t i = 0; i < outputs.size(); ++i)
      staged[i] = d + "/" + tag + std::to_string(i) + ".pdf";
  }
  const auto drop_staged_from = [&](std::size_t first) {
    if (workers == 1) return;
    for (std::size_t k = first; k < staged.size(); ++k) {
      std::error_code ignored;
      fs::remove(staged[k], ignored);
    }
  };
  std::vector<std::optional<Result<std::string>>> done(files.size());
  OrderedJobs jobs(files.size(), workers, [&](std::size_t i) {
    done[i] = run_one(files[i], operation, staged[i], settings);
  });
  // Lets no further file start and waits for those running, whose staged results may then go.
  const auto finish_started = [&](std::size_t from) {
    jobs.stop();
    for (std::size_t k = from; k < files.size(); ++k) jobs.wait(k);
  };
  std::vector<std::string> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    report(i, files[i]);
    jobs.wait(i);
    if (!*done[i]) {
      // No further file starts; those already running finish, and their staged results go.
      finish_started(i + 1);
      drop_staged_from(i);
      return fail(done[i]->error());
    }
    if (workers > 1) {
      std::error_code ec;
      fs::rename(staged[i], outputs[i], ec);
      if (ec) {
        finish_started(i + 1);
        drop_staged_from(i);
        return fail(AppError::io("Salvataggio di " + outputs[i] + " fallito: " + ec.message()));
      }
    }
    written.push_back(outputs[i]);
  }
  report(files.size(), "");
  return written;
}

}  // namespace quiva
