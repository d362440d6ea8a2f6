#include "pdf/engine/pdfium_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/atomic_file.h"  // UniqueFd
#include "core/system_error.h"
#include "pdf/engine/pdfium_util.h"

namespace quiva {

namespace {

std::string errno_text(int err) { return system_error_text(err); }

}  // namespace

DocumentPtr adopt_document(const PdfiumApi& api, FPDF_DOCUMENT doc,
                           std::shared_ptr<void> keep_alive) {
  if (doc == nullptr) return {};
  const PdfiumApi* a = &api;
  // The deleter owns keep_alive; it is released only after the document is closed.
  return DocumentPtr(
      doc, [a, keep = std::move(keep_alive)](FPDF_DOCUMENT d) { a->FPDF_CloseDocument(d); });
}

DocumentPtr create_document(const PdfiumApi& api) {
  return adopt_document(api, api.FPDF_CreateNewDocument());
}

PagePtr adopt_page(const PdfiumApi& api, const DocumentPtr& doc, FPDF_PAGE page) {
  if (page == nullptr || !doc) return {};
  const PdfiumApi* a = &api;
  return PagePtr(page, [a, doc](FPDF_PAGE p) { a->FPDF_ClosePage(p); });
}

PagePtr load_page(const PdfiumApi& api, const DocumentPtr& doc, int index) {
  if (!doc) return {};
  return adopt_page(api, doc, api.FPDF_LoadPage(doc.get(), index));
}

TextPagePtr load_text_page(const PdfiumApi& api, const PagePtr& page) {
  if (!page) return {};
  FPDF_TEXTPAGE text = api.FPDFText_LoadPage(page.get());
  if (text == nullptr) return {};
  const PdfiumApi* a = &api;
  return TextPagePtr(text, [a, page](FPDF_TEXTPAGE t) { a->FPDFText_ClosePage(t); });
}

SearchPtr start_search(const PdfiumApi& api, const TextPagePtr& text_page, std::u16string_view what,
                       unsigned long flags, int start_index) {
  if (!text_page) return {};
  // FPDFText_FindStart wants a NUL-terminated UTF-16LE string.
  const std::u16string needle(what);
  FPDF_SCHHANDLE handle = api.FPDFText_FindStart(
      text_page.get(), reinterpret_cast<FPDF_WIDESTRING>(needle.c_str()), flags, start_index);
  if (handle == nullptr) return {};
  const PdfiumApi* a = &api;
  return SearchPtr(handle, [a, text_page](FPDF_SCHHANDLE h) { a->FPDFText_FindClose(h); });
}

BitmapPtr create_bitmap(const PdfiumApi& api, int width, int height, int format) {
  FPDF_BITMAP bitmap = format == 0 ? api.FPDFBitmap_Create(width, height, 1)
                                   : api.FPDFBitmap_CreateEx(width, height, format, nullptr, 0);
  return BitmapPtr(bitmap, BitmapCloser{&api});
}

FormEnvironment::FormEnvironment(const PdfiumApi& api, DocumentPtr doc)
    : api_(&api), doc_(std::move(doc)) {
  // A zeroed block with no callbacks is enough for drawing form fields.
  info_.version = 1;
}

std::unique_ptr<FormEnvironment> FormEnvironment::init(const PdfiumApi& api,
                                                       const DocumentPtr& doc) {
  std::unique_ptr<FormEnvironment> env(new FormEnvironment(api, doc));
  if (doc) env->handle_ = api.FPDFDOC_InitFormFillEnvironment(doc.get(), &env->info_);
  return env;
}

FormEnvironment::~FormEnvironment() {
  if (handle_ != nullptr) api_->FPDFDOC_ExitFormFillEnvironment(handle_);
}

FileReader::FileReader(int fd, UniqueFd owned, unsigned long size)
    : fd_(fd), owned_(std::move(owned)) {
  access_.m_FileLen = size;
  access_.m_GetBlock = &FileReader::get_block;
  access_.m_Param = this;
}

namespace {

// The size of the regular file behind `fd`, or the reason it cannot be read.
[[nodiscard]] tl::expected<unsigned long, std::string> regular_file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return tl::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return tl::unexpected(std::string("not a regular file"));
  return static_cast<unsigned long>(st.st_size);
}

}  // namespace

[[nodiscard]] Result<std::shared_ptr<FileReader>> FileReader::over_fd(int fd) {
  auto size = regular_file_size(fd);
  if (!size) return fail(AppError::pdf("Cannot read file: " + size.error()));
  return std::shared_ptr<FileReader>(new FileReader(fd, UniqueFd(), *size));
}

[[nodiscard]] Result<std::shared_ptr<FileReader>> FileReader::open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; reads of a regular file ignore it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(AppError::pdf("Cannot open file " + path + ": " + errno_text(errno)));
  auto size = regular_file_size(fd.get());
  if (!size) return fail(AppError::pdf("Cannot open file " + path + ": " + size.error()));
  const int raw = fd.get();
  return std::shared_ptr<FileReader>(new FileReader(raw, std::move(fd), *size));
}

int FileReader::get_block(void* param, unsigned long position, unsigned char* buffer,
                          unsigned long size) {
  auto* self = static_cast<FileReader*>(param);
  if (position > self->access_.m_FileLen || size > self->access_.m_FileLen - position) return 0;
  if (position > static_cast<unsigned long>(std::numeric_limits<off_t>::max())) return 0;
  unsigned long done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(self->fd_, buffer + done, size - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    // The file shrank since it was opened.
    if (n == 0) return 0;
    done += static_cast<unsigned long>(n);
  }
  return 1;
}

[[nodiscard]] Result<DocumentPtr> open_document(const PdfiumApi& api, const std::string& path,
                                                const char* password) {
  auto reader = FileReader::open(path);
  if (!reader) return fail(reader.error());
  FPDF_DOCUMENT doc = api.FPDF_LoadCustomDocument((*reader)->access(), password);
  if (doc == nullptr) return fail(AppError::pdf(pdfium_load_error_text(api)));
  return adopt_document(api, doc, std::move(*reader));
}

WriteSink::WriteSink() : FPDF_FILEWRITE{} {
  version = 1;
  WriteBlock = &WriteSink::write_block;
}

int WriteSink::write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = static_cast<WriteSink*>(self);
  // After one failure PDFium is told of every later block too, so the output never has holes.
  if (!sink->error_.empty()) return 0;
  if (size == 0) return 1;
  return sink->write(data, size) ? 1 : 0;
}

bool FdWriteSink::write(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno_text(errno);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool StringWriteSink::write(const void* data, std::size_t size) {
  data_.append(static_cast<const char*>(data), size);
  return true;
}

}  // namespace quiva
