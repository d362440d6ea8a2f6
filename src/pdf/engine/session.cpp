#include "pdf/engine/session.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <set>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFWriter.hh>

#include "core/path_policy.h"
#include "pdf/engine/pdfium_util.h"

namespace quiva {

namespace {

// The object library's rewrite of a file it could read, in memory, and what it found wrong on
// the way.
struct Rewrite {
  std::shared_ptr<std::string> bytes;
  std::string damage;
};

[[nodiscard]] Result<Rewrite> rewrite_with_qpdf(const std::string& path, const char* password) {
  auto pdf = qpdf_load_file(path, password);
  if (!pdf) return fail(pdf.error());
  Rewrite out;
  // The page tree is what the engine most often trips on; the library names the fault.
  if (auto pages = qpdf_call([&] { (*pdf)->getAllPages(); }); !pages)
    out.damage = pages.error().message();
  auto written = qpdf_call([&] {
    QPDFWriter writer(**pdf);
    writer.setOutputMemory();
    // Streams as they are; plain objects, which every reader takes. The encryption stays.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    out.bytes = std::make_shared<std::string>(reinterpret_cast<const char*>(buffer->getBuffer()),
                                              buffer->getSize());
  });
  if (!written) return fail(written.error());
  return out;
}

}  // namespace

[[nodiscard]] Result<void> EngineSession::open(const char* password) {
  const PdfiumApi& engine = api();
  std::optional<DocumentKey> key;
  if (reuse && password == nullptr) key = document_key(path);
  if (key) {
    if (const KeptDocument* kept = guard.kept_document(*key)) {
      // A fault of the instance since it was opened leaves handles that answer nothing.
      if (engine.FPDF_GetPageCount(kept->doc.get()) > 0) {
        doc = kept->doc;
        repaired = kept->repaired;
        damage = kept->damage;
        return {};
      }
      guard.forget_document(path);
    }
  }
  auto opened = open_new(password);
  if (opened && key) guard.keep_document(KeptDocument{*key, doc, repaired, damage});
  return opened;
}

[[nodiscard]] Result<void> EngineSession::open_new(const char* password) {
  const PdfiumApi& engine = api();
  auto reader = FileReader::open(path);
  if (!reader) return fail(reader.error());
  FPDF_DOCUMENT loaded = engine.FPDF_LoadCustomDocument((*reader)->access(), password);
  if (loaded != nullptr) {
    doc = adopt_document(engine, loaded, std::move(*reader));
    return {};
  }
  const unsigned long code = engine.FPDF_GetLastError();
  const AppError first = AppError::pdf(pdfium_error_text(code));
  // Only a file the engine calls damaged is worth a repair: a password, a security scheme or
  // the engine's own limits say nothing about the file's structure.
  if (code != FPDF_ERR_FORMAT) return fail(first);
  reader->reset();
  if (!repair(password)) return fail(first);
  return {};
}

[[nodiscard]] Result<void> EngineSession::repair(const char* password) {
  if (repaired) return fail(AppError::pdf("Il file è già stato riparato"));
  repaired = true;
  auto copy = rewrite_with_qpdf(path, password);
  if (!copy) return fail(copy.error());
  damage = copy->damage;
  const PdfiumApi& engine = api();
  if (copy->bytes->size() > static_cast<std::size_t>(INT_MAX))
    return fail(AppError::pdf(pdfium_error_text(FPDF_ERR_FILE)));
  FPDF_DOCUMENT loaded = engine.FPDF_LoadMemDocument(
      copy->bytes->data(), static_cast<int>(copy->bytes->size()), password);
  if (loaded == nullptr) return fail(AppError::pdf(pdfium_load_error_text(engine)));
  // The engine reads the copy in place: it lives as long as the document.
  doc = adopt_document(engine, loaded, copy->bytes);
  if (reuse && password == nullptr) {
    // Kept as the repaired copy, for the state of the file it was made from.
    if (auto key = document_key(path))
      guard.keep_document(KeptDocument{*key, doc, repaired, damage});
  }
  return {};
}

[[nodiscard]] Result<void> EngineSession::reach_pages(const std::vector<std::uint32_t>& indexes) {
  const PdfiumApi& engine = api();
  // The first page the engine cannot find, or nothing. FPDF_GetPageSizeByIndexF looks up the
  // page dictionary without parsing the page.
  auto first_missing = [&]() -> std::optional<std::uint32_t> {
    const int count = engine.FPDF_GetPageCount(doc.get());
    std::set<std::uint32_t> seen;
    for (std::uint32_t i : indexes) {
      if (count <= 0 || i >= static_cast<std::uint32_t>(count) || !seen.insert(i).second) continue;
      FS_SIZEF size{};
      if (!engine.FPDF_GetPageSizeByIndexF(doc.get(), static_cast<int>(i), &size)) return i;
    }
    return std::nullopt;
  };
  auto missing = first_missing();
  if (!missing) return {};
  std::string cause;
  if (!repaired) {
    auto fixed = repair();
    if (fixed) {
      missing = first_missing();
      if (!missing) return {};
    } else {
      cause = fixed.error().message();
    }
  }
  if (!damage.empty()) cause = damage;
  if (cause.empty()) cause = pdfium_error_text(FPDF_ERR_PAGE);
  return fail(AppError::pdf("La pagina " + std::to_string(std::uint64_t{*missing} + 1) +
                            " del file è illeggibile: " + cause));
}

[[nodiscard]] Result<PagePtr> EngineSession::page(std::uint32_t index) {
  const PdfiumApi& engine = api();
  const auto signed_index = static_cast<std::int32_t>(index);
  const int count = engine.FPDF_GetPageCount(doc.get());
  if (signed_index >= count)
    return fail(AppError::pdf(
        "Pagina " + std::to_string(std::uint64_t{index} + 1) + " inesistente: il documento ha " +
        std::to_string(std::max(count, 0)) + (count == 1 ? " pagina" : " pagine")));
  if (signed_index >= 0) {
    if (auto reached = reach_pages({index}); !reached) return fail(reached.error());
  }
  PagePtr loaded = load_page(engine, doc, signed_index);
  if (!loaded) return fail(AppError::pdf(pdfium_page_error_text(engine, index, count)));
  return loaded;
}

[[nodiscard]] std::optional<EngineSession> lock_engine_session(std::string canonical_path) {
  auto guard = lock_pdfium();
  if (!guard) return std::nullopt;
  return EngineSession{
      std::move(*guard), std::move(canonical_path), DocumentPtr(), false, {}, false};
}

[[nodiscard]] std::optional<EngineSession> lock_reading_session(std::string canonical_path) {
  auto guard = lock_pdfium_for(canonical_path);
  if (!guard) return std::nullopt;
  return EngineSession{
      std::move(*guard), std::move(canonical_path), DocumentPtr(), false, {}, true};
}

[[nodiscard]] std::optional<EngineSession> try_lock_reading_session(std::string canonical_path) {
  auto guard = try_lock_pdfium_for(canonical_path);
  if (!guard) return std::nullopt;
  return EngineSession{
      std::move(*guard), std::move(canonical_path), DocumentPtr(), false, {}, true};
}

[[nodiscard]] Result<EngineSession> open_reading_session(std::string_view path) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  auto session = lock_reading_session(std::move(*canonical));
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  return std::move(*session);
}

[[nodiscard]] Result<EngineSession> open_engine_session_at(std::string canonical_path) {
  auto session = lock_engine_session(std::move(canonical_path));
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  return std::move(*session);
}

[[nodiscard]] Result<EngineSession> open_engine_session(std::string_view path) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  return open_engine_session_at(std::move(*canonical));
}

}  // namespace quiva
