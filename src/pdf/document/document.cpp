#include "pdf/document/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <zlib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/path_policy.h"
#include "core/system_error.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"
#include "pdf/objects/qpdf_save.h"

namespace quiva {

void to_json(nlohmann::ordered_json& out, const DocumentInfo& info) {
  auto text = [](const std::optional<std::string>& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
  };
  out = nlohmann::ordered_json::object();
  out["page_count"] = info.page_count;
  out["title"] = text(info.title);
  out["author"] = text(info.author);
  out["subject"] = text(info.subject);
  out["file_size"] = info.file_size;
}

void to_json(nlohmann::ordered_json& out, const Bookmark& bookmark) {
  out = nlohmann::ordered_json::object();
  out["title"] = bookmark.title;
  out["page_index"] = bookmark.page_index ? nlohmann::ordered_json(*bookmark.page_index)
                                          : nlohmann::ordered_json(nullptr);
  out["level"] = bookmark.level;
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const Bookmark& child : bookmark.children) children.push_back(child);
  out["children"] = std::move(children);
}

// ---- open_pdf -------------------------------------------------------------------------------

namespace {

std::optional<std::string> meta_text(const PdfiumApi& api, FPDF_DOCUMENT doc, const char* tag) {
  std::string value = pdfium_meta_text(api, doc, tag);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DocumentInfo> pdfium_document_info(const std::string& canonical_path,
                                                 std::uint64_t file_size) {
  auto session = lock_reading_session(canonical_path);
  if (!session || !session->open()) return std::nullopt;
  const PdfiumApi& api = session->api();
  const DocumentPtr& doc = session->doc;

  DocumentInfo info;
  const int count = api.FPDF_GetPageCount(doc.get());
  info.page_count = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  info.title = meta_text(api, doc.get(), "Title");
  info.author = meta_text(api, doc.get(), "Author");
  info.subject = meta_text(api, doc.get(), "Subject");
  info.file_size = file_size;
  return info;
}

[[nodiscard]] Result<DocumentInfo> read_document_info(std::string_view path) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  log_target("quiva_desktop_lib::pdf::document").info("Opening PDF path={}", *canonical);

  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0) return fail(AppError::file_not_found(*canonical));
  const std::uint64_t file_size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;

  if (auto info = pdfium_document_info(*canonical, file_size)) return *info;

  // The engine is missing or refused the file: count the pages with the object library.
  DocumentInfo info;
  info.file_size = file_size;
  if (auto loaded = qpdf_load_file(*canonical)) {
    auto pages = qpdf_call([&] { return (*loaded)->getAllPages().size(); });
    if (pages)
      info.page_count = *pages > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(*pages);
  }
  return info;
}

// ---- get_bookmarks --------------------------------------------------------------------------

namespace {

struct OutlineWalk {
  const PdfiumApi& api;
  FPDF_DOCUMENT doc;
  std::set<FPDF_BOOKMARK> visited;
  std::size_t count = 0;

  // The items of one level, starting with the first child of `parent` (nullptr: the top).
  std::vector<Bookmark> level_items(FPDF_BOOKMARK parent, std::uint32_t level) {
    std::vector<Bookmark> items;
    if (level >= kMaxBookmarkDepth) return items;
    for (FPDF_BOOKMARK item = api.FPDFBookmark_GetFirstChild(doc, parent); item != nullptr;
         item = api.FPDFBookmark_GetNextSibling(doc, item)) {
      // A sibling chain or a child link that leads back to a seen item is a cycle: stop there.
      if (!visited.insert(item).second || count >= kMaxBookmarkCount) break;
      ++count;
      items.push_back(build(item, level));
    }
    return items;
  }

  Bookmark build(FPDF_BOOKMARK item, std::uint32_t level) {
    Bookmark b;
    b.title = pdfium_bookmark_title(api, item);
    b.level = level;
    if (FPDF_DEST dest = api.FPDFBookmark_GetDest(doc, item)) {
      const int index = api.FPDFDest_GetDestPageIndex(doc, dest);
      if (index >= 0) b.page_index = static_cast<std::uint32_t>(index);
    }
    b.children = level_items(item, level + 1);
    return b;
  }
};

}  // namespace

[[nodiscard]] Result<std::vector<Bookmark>> get_bookmarks(std::string_view path) {
  auto session = open_engine_session(path);
  if (!session) return fail(session.error());
  OutlineWalk walk{session->api(), session->doc.get(), {}, 0};
  return walk.level_items(nullptr, 0);
}

// ---- compress_pdf ---------------------------------------------------------------------------

namespace {

// One zlib stream (level 9, zlib format) per thread, reset for each input: a fresh deflate
// state per stream costs an allocation of a few hundred KiB, and its release, each time.
class Deflater {
 public:
  Deflater() { ok_ = deflateInit(&z_, 9) == Z_OK; }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The zlib stream of `data`, or nothing when zlib fails.
  std::optional<std::string> deflate_all(std::string_view data) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return std::nullopt;
    const uLong bound = deflateBound(&z_, static_cast<uLong>(data.size()));
    if (buffer_.size() < bound) buffer_.resize(bound);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(bound);
    if (::deflate(&z_, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer_.data()), z_.total_out);
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  std::vector<Bytef> buffer_;
};

}  // namespace

std::optional<std::string> flate_if_smaller(std::string_view data) {
  if (data.size() <= 19) return std::nullopt;
  // zlib's one-call sizes are 32-bit.
  if (data.size() > UINT32_MAX / 2) return std::nullopt;
  thread_local Deflater deflater;
  auto out = deflater.deflate_all(data);
  if (!out || out->size() + 19 >= data.size()) return std::nullopt;
  return out;
}

namespace {

std::uint64_t file_size_or_zero(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Raw bytes held at once while a batch of streams is compressed.
constexpr std::size_t kCompressBatchBytes = std::size_t{64} << 20;

// Compresses every entry of `jobs` with flate_if_smaller on a few threads: zlib at level 9 is
// most of compress_pdf's time, and each stream is independent. The object library is not
// touched here (it is not thread-safe).
struct CompressJob {
  QPDFObjectHandle stream;
  std::shared_ptr<Buffer> raw;
  std::optional<std::string> packed;
};

void compress_in_parallel(std::vector<CompressJob>& jobs) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      const std::string_view data(reinterpret_cast<const char*>(jobs[i].raw->getBuffer()),
                                  jobs[i].raw->getSize());
      jobs[i].packed = flate_if_smaller(data);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < jobs.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

void apply_compressed(std::vector<CompressJob>& jobs) {
  for (CompressJob& job : jobs) {
    if (!job.packed) continue;
    // A stream that cannot be changed stays as it was; the others go on.
    (void)qpdf_call([&] {
      // /Length follows the new data when the document is written.
      job.stream.replaceStreamData(*job.packed, QPDFObjectHandle::newName("/FlateDecode"),
                                   job.stream.getDict().getKey("/DecodeParms"));
    });
  }
  jobs.clear();
}

void compress_unfiltered_streams(QPDF& pdf) {
  std::vector<CompressJob> batch;
  std::size_t batch_bytes = 0;
  for (QPDFObjectHandle& obj : pdf.getAllObjects()) {
    // A stream that cannot be read stays as it was; the others go on.
    (void)qpdf_call([&] {
      if (!obj.isStream()) return;
      if (obj.getDict().hasKey("/Filter")) return;
      std::shared_ptr<Buffer> raw = obj.getRawStreamData();
      if (raw->getSize() <= 19) return;
      batch_bytes += raw->getSize();
      batch.push_back({obj, std::move(raw), std::nullopt});
    });
    if (batch_bytes >= kCompressBatchBytes) {
      compress_in_parallel(batch);
      apply_compressed(batch);
      batch_bytes = 0;
    }
  }
  compress_in_parallel(batch);
  apply_compressed(batch);
}

}  // namespace

[[nodiscard]] Result<std::uint64_t> compress_document(std::string_view path,
                                                      std::string_view output_path) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());

  const std::uint64_t input_size = file_size_or_zero(*input);
  // The whole input is in memory before the output is opened, so rewriting in place is safe.
  auto loaded = qpdf_load_file(*input);
  if (!loaded) return fail(loaded.error());
  QPDF& pdf = **loaded;

  compress_unfiltered_streams(pdf);

  // The streams are written as they now are: nothing decoded, nothing recompressed.
  if (auto saved = save_qpdf(pdf, *output); !saved)
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error().error.message()));

  struct stat st {};
  if (::stat(output->c_str(), &st) != 0) return input_size;
  const auto output_size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
  return input_size > output_size ? input_size - output_size : 0;
}

// ---- copy_file ------------------------------------------------------------------------------

[[nodiscard]] Result<std::string> copy_file(std::string_view path, std::string_view output_path) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());

  auto copy_error = [](const std::string& cause) {
    return fail(AppError::pdf("Copia file fallita: " + cause));
  };
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer before the check below can
  // refuse it; a regular file reads the same either way.
  UniqueFd in(::open(input->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return copy_error(system_error_text(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return copy_error(system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return copy_error(system_error_text(EINVAL));

  // Written beside the target and renamed over it: copying a file onto itself or failing
  // half-way leaves the old target whole.
  auto file = AtomicFile::create(*output);
  if (!file) return copy_error(file.error().message());
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return copy_error(system_error_text(errno));
    }
    if (n == 0) break;
    if (auto w = file->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !w) {
      return copy_error(w.error().message());
    }
  }
  in.reset();
  if (auto done = file->commit(); !done) return copy_error(done.error().message());
  return *output;
}

// ---- create_blank_pdf -----------------------------------------------------------------------

[[nodiscard]] Result<std::string> create_blank_pdf(std::string_view output_path,
                                                   const std::string& title) {
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());

  QPDF pdf;
  auto built = qpdf_call("Impossibile salvare PDF: ", [&] {
    pdf.emptyPDF();
    auto box = [] {
      auto real = [](float v) { return QPDFObjectHandle::newReal(static_cast<double>(v), 5); };
      auto a = QPDFObjectHandle::newArray();
      a.appendItem(QPDFObjectHandle::newInteger(0));
      a.appendItem(QPDFObjectHandle::newInteger(0));
      a.appendItem(real(kA4WidthPt));
      a.appendItem(real(kA4HeightPt));
      return a;
    };
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", box());
    page.replaceKey("/CropBox", box());
    page.replaceKey("/TrimBox", box());
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);

    auto info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  });
  if (!built) return fail(built.error());
  // A new document: QPDF's own writer defaults (streams compressed).
  QpdfSaveOptions defaults;
  defaults.keep_streams = false;
  defaults.preserve_object_streams = false;
  if (auto saved = save_qpdf(pdf, *output, defaults); !saved)
    return fail(AppError::pdf("Impossibile salvare PDF: " + saved.error().error.message()));
  return *output;
}

}  // namespace quiva
