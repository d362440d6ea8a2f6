// Before the object library's headers: use its current smart-pointer interface.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "pdf/pages/pages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"
#include "pdf/objects/qpdf_save.h"
#include "pdf/objects/qpdf_util.h"

namespace quiva {

// ---- Shared engine steps ----

namespace assembly {

namespace {

// "Cannot write {path}: {cause}", for the output file's own failures.
std::string write_failure(const std::string& path, const std::string& cause) {
  return "Cannot write " + path + ": " + cause;
}

}  // namespace

[[nodiscard]] Result<DocumentPtr> open_source(const PdfiumApi& api, const std::string& path) {
  return open_document(api, path, nullptr);
}

[[nodiscard]] Result<DocumentPtr> new_document(const PdfiumApi& api) {
  DocumentPtr doc = create_document(api);
  if (!doc) return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot create a new document")));
  return doc;
}

[[nodiscard]] Result<void> append_pages(const PdfiumApi& api, const DocumentPtr& dest,
                                        const DocumentPtr& src,
                                        const std::vector<std::uint32_t>& indexes) {
  if (indexes.empty()) return {};
  const int signed_count = api.FPDF_GetPageCount(src.get());
  const std::uint32_t source_count =
      signed_count < 0 ? 0 : static_cast<std::uint32_t>(signed_count);
  std::vector<int> list;
  list.reserve(indexes.size());
  for (std::uint32_t i : indexes) {
    // The engine would refuse an index the source lacks, naming no cause; refuse it here and
    // say which page is missing.
    if (i >= source_count)
      return fail(AppError::pdf(PdfEngineError::invalid_page_index(i, source_count).message()));
    list.push_back(static_cast<int>(i));
  }
  const int position = api.FPDF_GetPageCount(dest.get());
  if (position < 0 || list.size() > static_cast<std::size_t>(INT_MAX - position))
    return fail(AppError::pdf("Cannot copy the pages: too many pages"));
  if (!api.FPDF_ImportPagesByIndex(dest.get(), src.get(), list.data(),
                                   static_cast<unsigned long>(list.size()), position))
    return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot copy the pages")));
  return {};
}

[[nodiscard]] Result<void> write_document(const PdfiumApi& api, const DocumentPtr& doc,
                                          const std::string& canonical_output, AtomicFile& file,
                                          SaveAs how) {
  FdWriteSink sink(file.fd());
  const FPDF_BOOL saved = how == SaveAs::NewDocument
                              ? api.FPDF_SaveWithVersion(doc.get(), sink.get(), 0, 17)
                              : api.FPDF_SaveAsCopy(doc.get(), sink.get(), 0);
  if (!saved || !sink.error().empty()) {
    std::string text = pdfium_call_error_text(api, "Cannot save the document");
    if (!sink.error().empty()) text += " (" + write_failure(canonical_output, sink.error()) + ")";
    return fail(AppError::pdf(text));
  }
  return {};
}

namespace {

// The encryption of `canonical_path` when it has any: the object library's view of the file,
// read lazily (only the trailer and the encryption dictionary). Nothing for a file without
// encryption or one the library cannot read.
std::shared_ptr<QPDF> encryption_source(const std::string& canonical_path) {
  auto pdf = qpdf_call([&] {
    auto q = std::make_shared<QPDF>();
    q->setSuppressWarnings(true);
    q->processFile(canonical_path.c_str());
    return q->isEncrypted() ? q : std::shared_ptr<QPDF>();
  });
  return pdf ? *pdf : nullptr;
}

// The engine's save, written again by the object library with the encryption of `source`.
[[nodiscard]] Result<void> save_encrypted_like(const PdfiumApi& api, const DocumentPtr& doc,
                                               const std::string& canonical_output, QPDF& source) {
  StringWriteSink sink;
  if (!api.FPDF_SaveWithVersion(doc.get(), sink.get(), 0, 17))
    return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot save the document")));
  auto plain = qpdf_load_memory(sink.take(), canonical_output);
  if (!plain) return fail(plain.error());
  QpdfSaveOptions options;
  options.configure = [&](QPDFWriter& writer) {
    return qpdf_call([&] { writer.copyEncryptionParameters(source); });
  };
  if (auto saved = save_qpdf(**plain, canonical_output, options); !saved)
    return fail(AppError::pdf(saved.error().error.message()));
  return {};
}

}  // namespace

[[nodiscard]] Result<void> save_document(const PdfiumApi& api, const DocumentPtr& doc,
                                         const std::string& canonical_output, SaveAs how,
                                         const std::string& encryption_of) {
  if (how == SaveAs::NewDocument && !encryption_of.empty()) {
    if (std::shared_ptr<QPDF> source = encryption_source(encryption_of))
      return save_encrypted_like(api, doc, canonical_output, *source);
  }
  auto file = AtomicFile::create(canonical_output);
  if (!file) return fail(AppError::pdf(write_failure(canonical_output, file.error().message())));
  if (auto written = write_document(api, doc, canonical_output, *file, how); !written)
    return written;
  if (auto done = file->commit(); !done)
    return fail(AppError::pdf(write_failure(canonical_output, done.error().message())));
  return {};
}

}  // namespace assembly

namespace {

using assembly::SaveAs;

float mm_to_points(float mm) {
  const float cm = mm / 10.0f;
  const float inches = cm / 2.54f;
  return inches * 72.0f;
}

struct CheckedPaths {
  std::string input;
  std::string output;
};

[[nodiscard]] Result<CheckedPaths> check_paths(const std::string& path,
                                               const std::string& output_path) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());
  return CheckedPaths{std::move(*input), std::move(*output)};
}

std::vector<std::uint32_t> all_indexes(int count) {
  std::vector<std::uint32_t> out;
  if (count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

PdfEngineError as_load(const AppError& e) { return PdfEngineError::load(e.message()); }
PdfEngineError as_write(const AppError& e) { return PdfEngineError::write(e.message()); }

// A command's hold on its input: the engine's session on the input document, opened after
// both paths were checked, and the checked output path.
struct OpenInput {
  EngineSession session;
  std::string output;
};

[[nodiscard]] Result<OpenInput> open_input(const std::string& path,
                                           const std::string& output_path) {
  auto paths = check_paths(path, output_path);
  if (!paths) return fail(paths.error());
  auto session = open_engine_session_at(std::move(paths->input));
  if (!session) return fail(session.error());
  return OpenInput{std::move(*session), std::move(paths->output)};
}

}  // namespace

double blank_page_width_points() { return static_cast<double>(mm_to_points(210.0f)); }
double blank_page_height_points() { return static_cast<double>(mm_to_points(297.0f)); }

[[nodiscard]] Result<std::string> extract_pages(const std::string& path,
                                                const std::vector<std::uint32_t>& pages,
                                                const std::string& output_path) {
  auto input = open_input(path, output_path);
  if (!input) return fail(input.error());
  // A document without pages written over the input would lose it all.
  if (pages.empty()) return fail(AppError::pdf("Nessuna pagina indicata"));
  EngineSession& session = input->session;
  const PdfiumApi& api = session.api();
  // A page the engine cannot find has the document repaired before anything is copied.
  if (auto reached = session.reach_pages(pages); !reached) return fail(reached.error());

  auto target = assembly::new_document(api);
  if (!target) return fail(target.error());
  // One import for the whole list, so that what the pages share is copied once.
  if (auto copied = assembly::append_pages(api, *target, session.doc, pages); !copied)
    return fail(copied.error());
  if (auto saved =
          assembly::save_document(api, *target, input->output, SaveAs::NewDocument, session.path);
      !saved)
    return fail(saved.error());
  return input->output;
}

[[nodiscard]] EngineResult<void> merge_documents(const std::vector<std::string>& canonical_paths,
                                                 const std::string& canonical_output) {
  if (canonical_paths.empty()) return {};
  auto guard = lock_pdfium();
  if (!guard) return fail(PdfEngineError::load(pdfium_unavailable().message()));
  const PdfiumApi& api = guard->api();

  auto target = assembly::new_document(api);
  if (!target) return fail(as_write(target.error()));

  // Each file is opened once, however often it is listed. A file listed more than once goes
  // into a staging document first, each file's pages in one import; the output then takes the
  // pages in list order from there in one import, so that what one file's pages share (fonts,
  // images) is copied once whatever the order, as within a single file.
  std::vector<std::string> files;
  std::vector<std::size_t> file_of(canonical_paths.size());
  for (std::size_t i = 0; i < canonical_paths.size(); ++i) {
    const auto known = std::find(files.begin(), files.end(), canonical_paths[i]);
    file_of[i] = static_cast<std::size_t>(known - files.begin());
    if (known == files.end()) files.push_back(canonical_paths[i]);
  }
  const bool repeats = files.size() < canonical_paths.size();
  DocumentPtr staging = *target;
  if (repeats) {
    auto made = assembly::new_document(api);
    if (!made) return fail(as_write(made.error()));
    staging = std::move(*made);
  }
  std::vector<std::uint32_t> first_page(files.size(), 0);
  std::vector<std::uint32_t> pages_of(files.size(), 0);
  for (std::size_t f = 0; f < files.size(); ++f) {
    // One input open at a time: each closes at the end of its turn.
    auto source = lock_engine_session(files[f]);
    if (!source) return fail(PdfEngineError::load(pdfium_unavailable().message()));
    if (auto opened = source->open(); !opened) return fail(as_load(opened.error()));
    const std::vector<std::uint32_t> all = all_indexes(api.FPDF_GetPageCount(source->doc.get()));
    if (auto reached = source->reach_pages(all); !reached) return fail(as_load(reached.error()));
    const int staged = api.FPDF_GetPageCount(staging.get());
    first_page[f] = staged < 0 ? 0 : static_cast<std::uint32_t>(staged);
    pages_of[f] = static_cast<std::uint32_t>(all.size());
    // An input without pages adds nothing.
    if (auto copied = assembly::append_pages(api, staging, source->doc, all); !copied)
      return fail(as_write(copied.error()));
  }
  if (repeats) {
    std::vector<std::uint32_t> order;
    for (std::size_t f : file_of) {
      for (std::uint32_t p = 0; p < pages_of[f]; ++p) order.push_back(first_page[f] + p);
    }
    if (auto copied = assembly::append_pages(api, *target, staging, order); !copied)
      return fail(as_write(copied.error()));
  }
  // The output keeps the first input's encryption, as a merge into that file would.
  if (auto saved = assembly::save_document(api, *target, canonical_output, SaveAs::NewDocument,
                                           canonical_paths.front());
      !saved)
    return fail(as_write(saved.error()));
  return {};
}

[[nodiscard]] Result<std::string> merge_pdfs(const std::vector<std::string>& paths,
                                             const std::string& output_path) {
  std::vector<std::string> inputs;
  inputs.reserve(paths.size());
  for (const std::string& p : paths) {
    auto checked = check_read_path(p);
    if (!checked) return fail(checked.error());
    inputs.push_back(std::move(*checked));
  }
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());
  // Nothing to merge would answer success with no file written.
  if (inputs.empty()) return fail(AppError::pdf("Nessun file da unire"));
  if (auto merged = merge_documents(inputs, *output); !merged)
    return fail(merged.error().to_app_error());
  return *output;
}

[[nodiscard]] EngineResult<void> reorder_document_pages(const std::string& canonical_path,
                                                        const std::vector<std::uint32_t>& new_order,
                                                        const std::string& canonical_output) {
  auto session = lock_engine_session(canonical_path);
  if (!session) return fail(PdfEngineError::load(pdfium_unavailable().message()));
  const PdfiumApi& api = session->api();

  if (auto opened = session->open(); !opened) return fail(as_load(opened.error()));
  const int signed_count = api.FPDF_GetPageCount(session->doc.get());
  const std::uint32_t count = signed_count < 0 ? 0 : static_cast<std::uint32_t>(signed_count);
  for (std::uint32_t entry : new_order) {
    if (entry >= count) return fail(PdfEngineError::invalid_page_index(entry, count));
  }
  if (auto reached = session->reach_pages(new_order); !reached)
    return fail(as_load(reached.error()));
  auto target = assembly::new_document(api);
  if (!target) return fail(as_write(target.error()));
  // One import for the whole order, so that what the pages share is copied once.
  if (auto copied = assembly::append_pages(api, *target, session->doc, new_order); !copied)
    return fail(as_write(copied.error()));
  if (auto saved = assembly::save_document(api, *target, canonical_output, SaveAs::NewDocument,
                                           canonical_path);
      !saved)
    return fail(as_write(saved.error()));
  return {};
}

[[nodiscard]] Result<std::string> reorder_pages(const std::string& path,
                                                const std::vector<std::uint32_t>& new_order,
                                                const std::string& output_path) {
  auto paths = check_paths(path, output_path);
  if (!paths) return fail(paths.error());
  // A document without pages written over the input would lose it all.
  if (new_order.empty()) return fail(AppError::pdf("Nessuna pagina indicata"));
  if (auto done = reorder_document_pages(paths->input, new_order, paths->output); !done)
    return fail(done.error().to_app_error());
  return paths->output;
}

[[nodiscard]] Result<std::string> insert_blank_page(const std::string& path,
                                                    std::uint32_t after_index,
                                                    const std::string& output_path) {
  auto input = open_input(path, output_path);
  if (!input) return fail(input.error());
  const PdfiumApi& api = input->session.api();
  const DocumentPtr& source = input->session.doc;

  const int signed_count = api.FPDF_GetPageCount(source.get());
  const std::uint64_t count = signed_count < 0 ? 0 : static_cast<std::uint64_t>(signed_count);
  // In 64 bits, so that the largest index appends instead of wrapping to the front.
  const std::uint64_t position = std::min<std::uint64_t>(std::uint64_t{after_index} + 1, count);
  FPDF_PAGE page = api.FPDFPage_New(source.get(), static_cast<int>(position),
                                    blank_page_width_points(), blank_page_height_points());
  if (page == nullptr)
    return fail(AppError::pdf(pdfium_call_error_text(api, "Cannot insert the blank page")));
  api.FPDF_ClosePage(page);
  // The engine still reads the input lazily: the save goes to a temporary file that replaces
  // the output only once complete, and the open input keeps its old contents until closed.
  if (auto saved = assembly::save_document(api, source, input->output, SaveAs::LoadedDocument);
      !saved)
    return fail(saved.error());
  return input->output;
}

// ---- Deletion and rotation (object library) ----

namespace {

constexpr int kMaxTreeDepth = 256;

// Reads the whole input and parses it from memory, so the output may replace the input.
// Errors carry the object library's (or the system's) description alone.
[[nodiscard]] Result<std::shared_ptr<QPDF>> load_whole(const std::string& canonical_path) {
  return qpdf_load_file(canonical_path);
}

// Writes the whole document through a temporary file renamed over the output. The error is the
// system's (or the object library's) description alone.
[[nodiscard]] tl::expected<void, std::string> save_whole(QPDF& qpdf,
                                                         const std::string& canonical_output) {
  // Streams are copied as they are: the change is to the page tree only.
  if (auto saved = save_qpdf(qpdf, canonical_output); !saved)
    return tl::unexpected<std::string>(saved.error().error.message());
  return {};
}

AppError page_out_of_range(std::uint64_t number, std::size_t count) {
  return AppError::pdf("Pagina " + std::to_string(number) +
                       " non valida (totale: " + std::to_string(count) + ")");
}

// The rotation a viewer shows: the page's own /Rotate, else the nearest ancestor's. An integer
// counts as is and a real only when integral; any other value counts as 0.
std::int64_t effective_rotation(QPDFObjectHandle node) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < kMaxTreeDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    QPDFObjectHandle rotate = node.getKey("/Rotate");
    if (rotate.isInteger()) return rotate.getIntValue();
    if (rotate.isReal()) {
      const double v = rotate.getNumericValue();
      if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return static_cast<std::int64_t>(v);
      return 0;
    }
    if (!rotate.isNull()) return 0;
    node = node.getKey("/Parent");
  }
  return 0;
}

void rotate_one(QPDFObjectHandle page, std::uint16_t degrees) {
  if (!page.isDictionary()) return;
  page.replaceKey("/Rotate",
                  QPDFObjectHandle::newInteger(rotated_value(effective_rotation(page), degrees)));
}

bool refers_to(QPDFObjectHandle h, QPDFObjGen target) {
  return h.isIndirect() && h.getObjGen() == target;
}

// Removes `target` from the /Kids of the Pages node that holds it and lowers /Count by one on
// that node and each of its ancestors. Searches from the root, so a wrong /Parent does not
// matter.
void unlink_from_page_tree(QPDF& qpdf, QPDFObjGen target) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> path;
  std::function<bool(QPDFObjectHandle, int)> visit = [&](QPDFObjectHandle node, int depth) {
    if (depth > kMaxTreeDepth || !node.isDictionary()) return false;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return false;
    path.push_back(node);
    const int n = kids.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      if (refers_to(kids.getArrayItem(i), target)) {
        kids.eraseItem(i);
        for (QPDFObjectHandle& ancestor : path) {
          QPDFObjectHandle count = ancestor.getKey("/Count");
          if (count.isInteger() && count.getIntValue() > 0)
            ancestor.replaceKey("/Count", QPDFObjectHandle::newInteger(count.getIntValue() - 1));
        }
        return true;
      }
    }
    for (int i = 0; i < n; ++i)
      if (visit(kids.getArrayItem(i), depth + 1)) return true;
    path.pop_back();
    return false;
  };
  visit(qpdf.getRoot().getKey("/Pages"), 0);
}

// Every other reference to `target` becomes null: array entries keep their place (a
// destination [page /XYZ ...] keeps its shape) and dictionary entries are dropped, which reads
// the same as null.
void null_references(QPDF& qpdf, QPDFObjGen target) {
  std::vector<QPDFObjectHandle> pending;
  for (QPDFObjectHandle& obj : qpdf.getAllObjects()) pending.push_back(obj);
  pending.push_back(qpdf.getTrailer());
  while (!pending.empty()) {
    QPDFObjectHandle h = pending.back();
    pending.pop_back();
    if (h.isStream()) h = h.getDict();
    if (h.isArray()) {
      const int n = h.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = h.getArrayItem(i);
        if (refers_to(item, target)) {
          h.setArrayItem(i, QPDFObjectHandle::newNull());
        } else if (!item.isIndirect() && (item.isArray() || item.isDictionary())) {
          pending.push_back(item);
        }
      }
    } else if (h.isDictionary()) {
      for (const std::string& key : h.getKeys()) {
        QPDFObjectHandle value = h.getKey(key);
        if (refers_to(value, target)) {
          h.removeKey(key);
        } else if (!value.isIndirect() && (value.isArray() || value.isDictionary())) {
          pending.push_back(value);
        }
      }
    }
  }
}

}  // namespace

std::int64_t rotated_value(std::int64_t current, std::uint16_t degrees) {
  // Reducing first keeps the sum in range; the result is the same non-negative remainder.
  std::int64_t value = (current % 360 + static_cast<std::int64_t>(degrees)) % 360;
  if (value < 0) value += 360;
  return value;
}

[[nodiscard]] Result<std::string> delete_page(const std::string& path, std::uint32_t page_index,
                                              const std::string& output_path) {
  auto paths = check_paths(path, output_path);
  if (!paths) return fail(paths.error());
  auto qpdf = load_whole(paths->input);
  if (!qpdf) return fail(AppError::pdf("Caricamento fallito: " + qpdf.error().message()));

  auto edited = qpdf_call("Caricamento fallito: ", [&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = (*qpdf)->getAllPages();
    const std::uint64_t number = std::uint64_t{page_index} + 1;
    if (pages.empty() || number > pages.size())
      return fail(page_out_of_range(number, pages.size()));
    if (pages.size() == 1)
      return fail(pdf_error("last_page", "Impossibile eliminare l'unica pagina"));
    const QPDFObjGen target = pages[page_index].getObjGen();
    unlink_from_page_tree(**qpdf, target);
    null_references(**qpdf, target);
    (*qpdf)->replaceObject(target, QPDFObjectHandle::newNull());
    // The library's page list still holds the removed page.
    (*qpdf)->updateAllPagesCache();
    return {};
  });
  if (!edited) return fail(edited.error());
  if (auto saved = save_whole(**qpdf, paths->output); !saved)
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error()));
  return paths->output;
}

// /Rotate must be a multiple of 90 (ISO 32000-1, 7.7.3.3): anything else would be written into a
// file that readers then disagree on.
std::optional<AppError> invalid_rotation(std::uint16_t degrees) {
  if (degrees % 90 == 0) return std::nullopt;
  return AppError::pdf("Rotazione non valida: " + std::to_string(degrees) +
                       " gradi non è un multiplo di 90");
}

[[nodiscard]] Result<std::string> rotate_page(const std::string& path, std::uint32_t page_index,
                                              std::uint16_t degrees,
                                              const std::string& output_path) {
  auto paths = check_paths(path, output_path);
  if (!paths) return fail(paths.error());
  if (auto refused = invalid_rotation(degrees)) return fail(*refused);
  auto qpdf = load_whole(paths->input);
  if (!qpdf) return fail(qpdf.error());
  auto rotated = qpdf_call([&]() -> Result<void> {
    const std::vector<QPDFObjectHandle> pages = (*qpdf)->getAllPages();
    if (page_index >= pages.size())
      return fail(page_out_of_range(std::uint64_t{page_index} + 1, pages.size()));
    rotate_one(pages[page_index], degrees);
    return {};
  });
  if (!rotated) return fail(rotated.error());
  if (auto saved = save_whole(**qpdf, paths->output); !saved)
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error()));
  return paths->output;
}

[[nodiscard]] Result<std::string> rotate_document_pages(const std::string& path,
                                                        std::uint16_t degrees,
                                                        const std::string& output_path) {
  auto paths = check_paths(path, output_path);
  if (!paths) return fail(paths.error());
  if (auto refused = invalid_rotation(degrees)) return fail(*refused);
  auto qpdf = load_whole(paths->input);
  if (!qpdf) return fail(qpdf.error());
  auto rotated = qpdf_call([&] {
    for (const QPDFObjectHandle& page : (*qpdf)->getAllPages()) rotate_one(page, degrees);
  });
  if (!rotated) return fail(rotated.error());
  if (auto saved = save_whole(**qpdf, paths->output); !saved)
    return fail(AppError::pdf(saved.error()));
  return paths->output;
}

[[nodiscard]] Result<std::string> rotate_all_pages(const std::string& path, std::uint16_t degrees,
                                                   const std::string& output_path) {
  return rotate_document_pages(path, degrees, output_path);
}

}  // namespace quiva
