// Owners of PDFium objects, closed by scope.
//
// Each holder closes its object through the bound function table. Dependent objects keep what
// they depend on alive: a page holds its document, a text page its page, a search handle its
// text page, a form environment its document, so a page is always closed before its document.
// None of them may outlive the PdfiumGuard under which it was made (declare the guard first),
// save a document kept across guards as pdfium.h allows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/app_error.h"
#include "core/atomic_file.h"
#include "pdf/engine/pdfium.h"

namespace quiva {

using DocumentPtr = std::shared_ptr<std::remove_pointer_t<FPDF_DOCUMENT>>;
using PagePtr = std::shared_ptr<std::remove_pointer_t<FPDF_PAGE>>;
using TextPagePtr = std::shared_ptr<std::remove_pointer_t<FPDF_TEXTPAGE>>;
using SearchPtr = std::shared_ptr<std::remove_pointer_t<FPDF_SCHHANDLE>>;

struct BitmapCloser {
  const PdfiumApi* api;
  void operator()(FPDF_BITMAP bitmap) const { api->FPDFBitmap_Destroy(bitmap); }
};
using BitmapPtr = std::unique_ptr<std::remove_pointer_t<FPDF_BITMAP>, BitmapCloser>;

// Takes ownership of a document (closed with FPDF_CloseDocument). `keep_alive` is released
// after the document is closed: the reader a custom document reads through goes there. A null
// document gives an empty pointer.
DocumentPtr adopt_document(const PdfiumApi& api, FPDF_DOCUMENT doc,
                           std::shared_ptr<void> keep_alive = nullptr);

// FPDF_CreateNewDocument; empty when PDFium refuses.
DocumentPtr create_document(const PdfiumApi& api);

// FPDF_LoadPage; empty when the page cannot be loaded (see FPDF_GetLastError).
PagePtr load_page(const PdfiumApi& api, const DocumentPtr& doc, int index);

// Takes ownership of a page made some other way (FPDFPage_New), tied to its document.
PagePtr adopt_page(const PdfiumApi& api, const DocumentPtr& doc, FPDF_PAGE page);

// FPDFText_LoadPage; empty on failure.
TextPagePtr load_text_page(const PdfiumApi& api, const PagePtr& page);

// FPDFText_FindStart for `what` (UTF-16, no NUL needed); empty on failure.
SearchPtr start_search(const PdfiumApi& api, const TextPagePtr& text_page, std::u16string_view what,
                       unsigned long flags, int start_index);

// FPDFBitmap_CreateEx (or FPDFBitmap_Create when `format` is 0); empty on failure.
BitmapPtr create_bitmap(const PdfiumApi& api, int width, int height, int format);

// A form-fill environment of a document (FPDFDOC_InitFormFillEnvironment), with the
// FPDF_FORMFILLINFO block it needs for its whole life. Exited before the document closes.
class FormEnvironment {
 public:
  // Empty (handle() null) when PDFium refuses.
  static std::unique_ptr<FormEnvironment> init(const PdfiumApi& api, const DocumentPtr& doc);
  ~FormEnvironment();
  FormEnvironment(const FormEnvironment&) = delete;
  FormEnvironment& operator=(const FormEnvironment&) = delete;

  FPDF_FORMHANDLE handle() const { return handle_; }

 private:
  FormEnvironment(const PdfiumApi& api, DocumentPtr doc);

  const PdfiumApi* api_;
  DocumentPtr doc_;
  FPDF_FORMFILLINFO info_{};
  FPDF_FORMHANDLE handle_ = nullptr;
};

// A reader over an open file for FPDF_LoadCustomDocument: m_GetBlock reads with pread, so it
// needs no file position. Not movable: PDFium keeps a pointer to it until the document closes.
class FileReader {
 public:
  // Opens `path` read-only. The error is AppError::pdf with the system's text, e.g.
  // "Cannot open file /x.pdf: No such file or directory (os error 2)".
  [[nodiscard]] static Result<std::shared_ptr<FileReader>> open(const std::string& path);
  // Reads through an fd the caller keeps open (and closes) for the reader's whole life.
  [[nodiscard]] static Result<std::shared_ptr<FileReader>> over_fd(int fd);
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  FPDF_FILEACCESS* access() { return &access_; }
  unsigned long size() const { return access_.m_FileLen; }

 private:
  FileReader(int fd, UniqueFd owned, unsigned long size);
  static int get_block(void* param, unsigned long position, unsigned char* buffer,
                       unsigned long size);

  int fd_;
  UniqueFd owned_;  // fd_ when the reader opened it, else empty
  FPDF_FILEACCESS access_{};
};

// Opens `path` and loads it with FPDF_LoadCustomDocument (password may be null). The reader
// stays alive with the document. Errors are AppError::pdf: the file error with the system's
// text, or why the engine refused the document (pdfium_load_error_text).
[[nodiscard]] Result<DocumentPtr> open_document(const PdfiumApi& api, const std::string& path,
                                                const char* password = nullptr);

// A sink for FPDF_SaveAsCopy / FPDF_SaveWithVersion: pass sink.get().
class WriteSink : public FPDF_FILEWRITE {
 public:
  WriteSink(const WriteSink&) = delete;
  WriteSink& operator=(const WriteSink&) = delete;
  virtual ~WriteSink() = default;

  FPDF_FILEWRITE* get() { return this; }
  // The first write failure, e.g. "No space left on device"; empty when none occurred.
  const std::string& error() const { return error_; }

 protected:
  WriteSink();
  virtual bool write(const void* data, std::size_t size) = 0;
  std::string error_;

 private:
  static int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// Writes to a file descriptor the caller owns (it is not closed here).
class FdWriteSink final : public WriteSink {
 public:
  explicit FdWriteSink(int fd) : fd_(fd) {}

 private:
  bool write(const void* data, std::size_t size) override;
  int fd_;
};

// Collects the bytes in memory.
class StringWriteSink final : public WriteSink {
 public:
  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }

 private:
  bool write(const void* data, std::size_t size) override;
  std::string data_;
};

}  // namespace quiva
