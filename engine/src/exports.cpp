// The FPDF_* C interface, implemented on the sandbox: handles are translated, host buffers are
// copied in and out of sandbox memory, bitmaps that PDFium allocates are shared zero-copy.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pdfium/fpdf_api.h"
#include "sandbox.h"

using engine::addr_of;
using engine::enter;
using engine::enter_void;
using engine::HeapBlock;
using engine::Instance;
using engine::sandbox_ptr;
using engine::StackFrame;
using engine::wrap;

#define FPDF_EXPORT_API extern "C" __attribute__((visibility("default")))

namespace {

u32 A(const void* h) { return addr_of(h); }
Z_pdfium_instance_t* W(Instance& inst) { return &inst.w; }

// Buffer lengths are 32-bit inside the sandbox.
u32 clamp32(unsigned long n) { return n > 0x7fffffffUL ? 0x7fffffffu : static_cast<u32>(n); }

void copy_out(Instance& inst, void* dest, u32 src, u64 n) {
  if (dest && src && n) std::memcpy(dest, sandbox_ptr(inst, src, n), n);
}

template <typename T>
T read_value(Instance& inst, u32 at) {
  T v;
  std::memcpy(&v, sandbox_ptr(inst, at, sizeof(T)), sizeof(T));
  return v;
}

template <typename T>
void store(Instance& inst, T* dest, u32 at) {
  if (dest) *dest = read_value<T>(inst, at);
}

size_t byte_string_size(const char* s) { return s ? std::strlen(s) + 1 : 0; }
size_t wide_string_size(const unsigned short* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return (n + 1) * 2;
}

// A copy of a host block in the sandbox heap.
u32 copy_in(HeapBlock& block, Instance& inst, const void* src, size_t n) {
  if (!src || !block.addr()) return 0;
  std::memcpy(sandbox_ptr(inst, block.addr(), n), src, n);
  return block.addr();
}

void sync_host_bitmap(Instance& inst, u32 bitmap, bool to_host);

// Makes a bitmap's pixels what the sandbox may read: a new host-allocated one is zeroed, a
// caller's buffer copied in. Every call that reads or draws a bitmap's pixels, or hands them
// out, goes through here first.
void pixels_in(Instance& inst, u32 bitmap) {
  if (auto it = inst.uncleared_bitmaps.find(bitmap); it != inst.uncleared_bitmaps.end()) {
    const uint64_t bytes = it->second;
    inst.uncleared_bitmaps.erase(it);
    std::memset(sandbox_ptr(inst, inst.bitmap_buffers.at(bitmap), bytes), 0, bytes);
  }
  sync_host_bitmap(inst, bitmap, false);
}

// Copies the sandbox pixels of a caller-buffer bitmap in or out.
void sync_host_bitmap(Instance& inst, u32 bitmap, bool to_host) {
  auto it = inst.host_bitmaps.find(bitmap);
  if (it == inst.host_bitmaps.end()) return;
  u32 pixels = Z_pdfiumZ_FPDFBitmap_GetBuffer(W(inst), bitmap);
  if (!pixels) return;
  uint8_t* shared = sandbox_ptr(inst, pixels, it->second.bytes);
  if (to_host)
    std::memcpy(it->second.buffer, shared, it->second.bytes);
  else
    std::memcpy(shared, it->second.buffer, it->second.bytes);
}

void forget_document(Instance& inst, u32 doc) {
  if (auto r = inst.document_reader.find(doc); r != inst.document_reader.end()) {
    if (auto rd = inst.readers.find(r->second); rd != inst.readers.end()) {
      if (rd->second.access) Z_pdfiumZ_free(W(inst), rd->second.access);
      inst.readers.erase(rd);
    }
    inst.document_reader.erase(r);
  }
  if (auto d = inst.document_data.find(doc); d != inst.document_data.end()) {
    Z_pdfiumZ_free(W(inst), d->second);
    inst.document_data.erase(d);
  }
}

// Four float outputs (left, bottom, right, top) as several calls return them.
template <typename Fn>
FPDF_BOOL four_floats(Instance& inst, Fn fn, float* a, float* b, float* c, float* d) {
  StackFrame frame(inst);
  u32 out = frame.alloc(16);
  u32 r = fn(a ? out : 0, b ? out + 4 : 0, c ? out + 8 : 0, d ? out + 12 : 0);
  store(inst, a, out);
  store(inst, b, out + 4);
  store(inst, c, out + 8);
  store(inst, d, out + 12);
  return static_cast<FPDF_BOOL>(r);
}

template <typename Fn>
FPDF_BOOL four_doubles(Instance& inst, Fn fn, double* a, double* b, double* c, double* d) {
  StackFrame frame(inst);
  u32 out = frame.alloc(32);
  u32 r = fn(a ? out : 0, b ? out + 8 : 0, c ? out + 16 : 0, d ? out + 24 : 0);
  store(inst, a, out);
  store(inst, b, out + 8);
  store(inst, c, out + 16);
  store(inst, d, out + 24);
  return static_cast<FPDF_BOOL>(r);
}

// The two-call protocol of the string getters: the sandbox writes into a heap block of the
// caller's length, which is then copied out; the result is PDFium's (the full length).
template <typename Fn>
unsigned long string_out(Instance& inst, void* buffer, unsigned long buflen, Fn fn) {
  const u32 len = buffer ? clamp32(buflen) : 0;
  HeapBlock block(inst, len);
  if (len && !block.addr()) return 0;
  u32 needed = fn(block.addr(), len);
  copy_out(inst, buffer, block.addr(), std::min<u64>(needed, len));
  return needed;
}

}  // namespace

// ---------------------------------------------------------------- library

FPDF_EXPORT_API void FPDF_InitLibrary(void) {
  enter_void({}, [](Instance&) {});
}

FPDF_EXPORT_API unsigned long FPDF_GetLastError(void) {
  std::lock_guard<std::recursive_mutex> guard(engine::sandbox_lock());
  const int overridden = engine::error_override();
  if (overridden >= 0) return static_cast<unsigned long>(overridden);
  int code = enter<int>(FPDF_ERR_UNKNOWN, {}, [](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDF_GetLastError(W(inst)));
  });
  // No instance could be made (or the question itself trapped): report why.
  if (engine::error_override() >= 0) code = engine::error_override();
  engine::error_override() = overridden;
  return static_cast<unsigned long>(code);
}

// ---------------------------------------------------------------- documents

FPDF_EXPORT_API FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* access,
                                                      FPDF_BYTESTRING password) {
  if (!access) return nullptr;
  if (access->m_FileLen > 0xffffffffUL) {
    // Sandbox offsets are 32-bit: a file of 4 GiB or more cannot be read through it.
    std::lock_guard<std::recursive_mutex> guard(engine::sandbox_lock());
    engine::error_override() = FPDF_ERR_FILE;
    return nullptr;
  }
  return enter<FPDF_DOCUMENT>(nullptr, {}, [&](Instance& inst) -> FPDF_DOCUMENT {
    const u32 id = inst.next_reader++;
    HeapBlock sandbox_access(inst, 12);
    if (!sandbox_access.addr()) return nullptr;
    u32 fields[3] = {static_cast<u32>(access->m_FileLen), inst.get_block_slot, id};
    std::memcpy(sandbox_ptr(inst, sandbox_access.addr(), 12), fields, 12);
    inst.readers[id] = engine::Reader{access->m_GetBlock, access->m_Param, sandbox_access.addr()};
    HeapBlock pw(inst, byte_string_size(password));
    u32 doc = Z_pdfiumZ_FPDF_LoadCustomDocument(
        W(inst), sandbox_access.addr(), copy_in(pw, inst, password, byte_string_size(password)));
    if (!doc) {
      inst.readers.erase(id);
      return nullptr;
    }
    sandbox_access.release();
    inst.document_reader[doc] = id;
    return wrap<FPDF_DOCUMENT>(inst, doc);
  });
}

FPDF_EXPORT_API FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data, int size,
                                                   FPDF_BYTESTRING password) {
  if (!data || size < 0) return nullptr;
  return enter<FPDF_DOCUMENT>(nullptr, {}, [&](Instance& inst) -> FPDF_DOCUMENT {
    // PDFium reads the buffer for the document's whole life: the copy stays until close.
    HeapBlock copy(inst, size > 0 ? static_cast<size_t>(size) : 1);
    if (!copy.addr()) return nullptr;
    if (size > 0) std::memcpy(sandbox_ptr(inst, copy.addr(), size), data, size);
    HeapBlock pw(inst, byte_string_size(password));
    u32 doc =
        Z_pdfiumZ_FPDF_LoadMemDocument(W(inst), copy.addr(), static_cast<u32>(size),
                                       copy_in(pw, inst, password, byte_string_size(password)));
    if (!doc) return nullptr;
    inst.document_data[doc] = copy.release();
    return wrap<FPDF_DOCUMENT>(inst, doc);
  });
}

FPDF_EXPORT_API FPDF_DOCUMENT FPDF_CreateNewDocument(void) {
  return enter<FPDF_DOCUMENT>(nullptr, {}, [](Instance& inst) {
    return wrap<FPDF_DOCUMENT>(inst, Z_pdfiumZ_FPDF_CreateNewDocument(W(inst)));
  });
}

FPDF_EXPORT_API void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  if (!document) return;
  enter_void({document}, [&](Instance& inst) {
    Z_pdfiumZ_FPDF_CloseDocument(W(inst), A(document));
    forget_document(inst, A(document));
  });
}

FPDF_EXPORT_API int FPDF_GetPageCount(FPDF_DOCUMENT document) {
  return enter<int>(0, {document}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDF_GetPageCount(W(inst), A(document)));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_GetFileVersion(FPDF_DOCUMENT doc, int* version) {
  return enter<FPDF_BOOL>(0, {doc}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(4);
    u32 r = Z_pdfiumZ_FPDF_GetFileVersion(W(inst), A(doc), version ? out : 0);
    store(inst, version, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API unsigned long FPDF_GetMetaText(FPDF_DOCUMENT document, FPDF_BYTESTRING tag,
                                               void* buffer, unsigned long buflen) {
  return enter<unsigned long>(0, {document}, [&](Instance& inst) -> unsigned long {
    HeapBlock t(inst, byte_string_size(tag));
    u32 tag_at = copy_in(t, inst, tag, byte_string_size(tag));
    return string_out(inst, buffer, buflen, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDF_GetMetaText(W(inst), A(document), tag_at, buf, len);
    });
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT document, int page_index,
                                                   FS_SIZEF* size) {
  return enter<FPDF_BOOL>(0, {document}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(sizeof(FS_SIZEF));
    u32 r = Z_pdfiumZ_FPDF_GetPageSizeByIndexF(W(inst), A(document), static_cast<u32>(page_index),
                                               size ? out : 0);
    store(inst, size, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

namespace {
template <typename Fn>
FPDF_BOOL save_through(Instance& inst, FPDF_FILEWRITE* sink, Fn fn) {
  StackFrame frame(inst);
  u32 writer = frame.alloc(8);
  u32 fields[2] = {static_cast<u32>(sink->version), inst.write_block_slot};
  std::memcpy(sandbox_ptr(inst, writer, 8), fields, 8);
  inst.writer = sink;
  u32 r = fn(writer);
  inst.writer = nullptr;
  return static_cast<FPDF_BOOL>(r);
}
}  // namespace

FPDF_EXPORT_API FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* sink,
                                          FPDF_DWORD flags) {
  if (!sink) return 0;
  return enter<FPDF_BOOL>(0, {document}, [&](Instance& inst) {
    return save_through(inst, sink, [&](u32 writer) {
      return Z_pdfiumZ_FPDF_SaveAsCopy(W(inst), A(document), writer, static_cast<u32>(flags));
    });
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_SaveWithVersion(FPDF_DOCUMENT document, FPDF_FILEWRITE* sink,
                                               FPDF_DWORD flags, int version) {
  if (!sink) return 0;
  return enter<FPDF_BOOL>(0, {document}, [&](Instance& inst) {
    return save_through(inst, sink, [&](u32 writer) {
      return Z_pdfiumZ_FPDF_SaveWithVersion(W(inst), A(document), writer, static_cast<u32>(flags),
                                            static_cast<u32>(version));
    });
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest, FPDF_DOCUMENT src,
                                           FPDF_BYTESTRING pagerange, int index) {
  return enter<FPDF_BOOL>(0, {dest, src}, [&](Instance& inst) {
    HeapBlock range(inst, byte_string_size(pagerange));
    u32 r = Z_pdfiumZ_FPDF_ImportPages(W(inst), A(dest), A(src),
                                       copy_in(range, inst, pagerange, byte_string_size(pagerange)),
                                       static_cast<u32>(index));
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_ImportPagesByIndex(FPDF_DOCUMENT dest, FPDF_DOCUMENT src,
                                                  const int* page_indices, unsigned long length,
                                                  int index) {
  if (length > (1UL << 28)) return 0;
  return enter<FPDF_BOOL>(0, {dest, src}, [&](Instance& inst) -> FPDF_BOOL {
    const size_t bytes = page_indices ? length * sizeof(int) : 0;
    HeapBlock list(inst, bytes);
    if (bytes && !list.addr()) return 0;
    u32 r = Z_pdfiumZ_FPDF_ImportPagesByIndex(W(inst), A(dest), A(src),
                                              copy_in(list, inst, page_indices, bytes),
                                              static_cast<u32>(length), static_cast<u32>(index));
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_CopyViewerPreferences(FPDF_DOCUMENT dest, FPDF_DOCUMENT src) {
  return enter<FPDF_BOOL>(0, {dest, src}, [&](Instance& inst) {
    return static_cast<FPDF_BOOL>(Z_pdfiumZ_FPDF_CopyViewerPreferences(W(inst), A(dest), A(src)));
  });
}

// ---------------------------------------------------------------- outline

FPDF_EXPORT_API FPDF_BOOKMARK FPDFBookmark_GetFirstChild(FPDF_DOCUMENT document,
                                                         FPDF_BOOKMARK bookmark) {
  return enter<FPDF_BOOKMARK>(nullptr, {document, bookmark}, [&](Instance& inst) {
    return wrap<FPDF_BOOKMARK>(
        inst, Z_pdfiumZ_FPDFBookmark_GetFirstChild(W(inst), A(document), A(bookmark)));
  });
}

FPDF_EXPORT_API FPDF_BOOKMARK FPDFBookmark_GetNextSibling(FPDF_DOCUMENT document,
                                                          FPDF_BOOKMARK bookmark) {
  return enter<FPDF_BOOKMARK>(nullptr, {document, bookmark}, [&](Instance& inst) {
    return wrap<FPDF_BOOKMARK>(
        inst, Z_pdfiumZ_FPDFBookmark_GetNextSibling(W(inst), A(document), A(bookmark)));
  });
}

FPDF_EXPORT_API unsigned long FPDFBookmark_GetTitle(FPDF_BOOKMARK bookmark, void* buffer,
                                                    unsigned long buflen) {
  return enter<unsigned long>(0, {bookmark}, [&](Instance& inst) {
    return string_out(inst, buffer, buflen, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDFBookmark_GetTitle(W(inst), A(bookmark), buf, len);
    });
  });
}

FPDF_EXPORT_API FPDF_DEST FPDFBookmark_GetDest(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark) {
  return enter<FPDF_DEST>(nullptr, {document, bookmark}, [&](Instance& inst) {
    return wrap<FPDF_DEST>(inst, Z_pdfiumZ_FPDFBookmark_GetDest(W(inst), A(document), A(bookmark)));
  });
}

FPDF_EXPORT_API int FPDFDest_GetDestPageIndex(FPDF_DOCUMENT document, FPDF_DEST dest) {
  return enter<int>(-1, {document, dest}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFDest_GetDestPageIndex(W(inst), A(document), A(dest)));
  });
}

// ---------------------------------------------------------------- pages

FPDF_EXPORT_API FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
  return enter<FPDF_PAGE>(nullptr, {document}, [&](Instance& inst) {
    return wrap<FPDF_PAGE>(
        inst, Z_pdfiumZ_FPDF_LoadPage(W(inst), A(document), static_cast<u32>(page_index)));
  });
}

FPDF_EXPORT_API void FPDF_ClosePage(FPDF_PAGE page) {
  if (!page) return;
  enter_void({page}, [&](Instance& inst) { Z_pdfiumZ_FPDF_ClosePage(W(inst), A(page)); });
}

FPDF_EXPORT_API float FPDF_GetPageWidthF(FPDF_PAGE page) {
  return enter<float>(
      0.0f, {page}, [&](Instance& inst) { return Z_pdfiumZ_FPDF_GetPageWidthF(W(inst), A(page)); });
}

FPDF_EXPORT_API float FPDF_GetPageHeightF(FPDF_PAGE page) {
  return enter<float>(0.0f, {page}, [&](Instance& inst) {
    return Z_pdfiumZ_FPDF_GetPageHeightF(W(inst), A(page));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDF_GetPageBoundingBox(FPDF_PAGE page, FS_RECTF* rect) {
  return enter<FPDF_BOOL>(0, {page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(sizeof(FS_RECTF));
    u32 r = Z_pdfiumZ_FPDF_GetPageBoundingBox(W(inst), A(page), rect ? out : 0);
    store(inst, rect, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPage_GetMediaBox(FPDF_PAGE page, float* left, float* bottom,
                                               float* right, float* top) {
  return enter<FPDF_BOOL>(0, {page}, [&](Instance& inst) {
    return four_floats(
        inst,
        [&](u32 a, u32 b, u32 c, u32 d) {
          return Z_pdfiumZ_FPDFPage_GetMediaBox(W(inst), A(page), a, b, c, d);
        },
        left, bottom, right, top);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPage_GetCropBox(FPDF_PAGE page, float* left, float* bottom,
                                              float* right, float* top) {
  return enter<FPDF_BOOL>(0, {page}, [&](Instance& inst) {
    return four_floats(
        inst,
        [&](u32 a, u32 b, u32 c, u32 d) {
          return Z_pdfiumZ_FPDFPage_GetCropBox(W(inst), A(page), a, b, c, d);
        },
        left, bottom, right, top);
  });
}

FPDF_EXPORT_API int FPDFPage_GetRotation(FPDF_PAGE page) {
  return enter<int>(-1, {page}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFPage_GetRotation(W(inst), A(page)));
  });
}

FPDF_EXPORT_API void FPDFPage_SetRotation(FPDF_PAGE page, int rotate) {
  enter_void({page}, [&](Instance& inst) {
    Z_pdfiumZ_FPDFPage_SetRotation(W(inst), A(page), static_cast<u32>(rotate));
  });
}

FPDF_EXPORT_API FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT document, int page_index, double width,
                                       double height) {
  return enter<FPDF_PAGE>(nullptr, {document}, [&](Instance& inst) {
    return wrap<FPDF_PAGE>(
        inst,
        Z_pdfiumZ_FPDFPage_New(W(inst), A(document), static_cast<u32>(page_index), width, height));
  });
}

FPDF_EXPORT_API void FPDFPage_Delete(FPDF_DOCUMENT document, int page_index) {
  enter_void({document}, [&](Instance& inst) {
    Z_pdfiumZ_FPDFPage_Delete(W(inst), A(document), static_cast<u32>(page_index));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page) {
  return enter<FPDF_BOOL>(0, {page}, [&](Instance& inst) {
    return static_cast<FPDF_BOOL>(Z_pdfiumZ_FPDFPage_GenerateContent(W(inst), A(page)));
  });
}

FPDF_EXPORT_API int FPDFPage_CountObjects(FPDF_PAGE page) {
  return enter<int>(-1, {page}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFPage_CountObjects(W(inst), A(page)));
  });
}

FPDF_EXPORT_API FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index) {
  return enter<FPDF_PAGEOBJECT>(nullptr, {page}, [&](Instance& inst) {
    return wrap<FPDF_PAGEOBJECT>(
        inst, Z_pdfiumZ_FPDFPage_GetObject(W(inst), A(page), static_cast<u32>(index)));
  });
}

// ---------------------------------------------------------------- page objects

FPDF_EXPORT_API int FPDFPageObj_GetType(FPDF_PAGEOBJECT object) {
  return enter<int>(FPDF_PAGEOBJ_UNKNOWN, {object}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFPageObj_GetType(W(inst), A(object)));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT object, float* left, float* bottom,
                                                float* right, float* top) {
  return enter<FPDF_BOOL>(0, {object}, [&](Instance& inst) {
    return four_floats(
        inst,
        [&](u32 a, u32 b, u32 c, u32 d) {
          return Z_pdfiumZ_FPDFPageObj_GetBounds(W(inst), A(object), a, b, c, d);
        },
        left, bottom, right, top);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPageObj_GetRotatedBounds(FPDF_PAGEOBJECT object,
                                                       FS_POINTF* quad_points) {
  return enter<FPDF_BOOL>(0, {object}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(4 * sizeof(FS_POINTF));
    u32 r = Z_pdfiumZ_FPDFPageObj_GetRotatedBounds(W(inst), A(object), quad_points ? out : 0);
    copy_out(inst, quad_points, out, r && quad_points ? 4 * sizeof(FS_POINTF) : 0);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT object, FS_MATRIX* matrix) {
  return enter<FPDF_BOOL>(0, {object}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(sizeof(FS_MATRIX));
    u32 r = Z_pdfiumZ_FPDFPageObj_GetMatrix(W(inst), A(object), matrix ? out : 0);
    store(inst, matrix, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT object, unsigned int* R,
                                                   unsigned int* G, unsigned int* B,
                                                   unsigned int* Al) {
  return enter<FPDF_BOOL>(0, {object}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(16);
    u32 r = Z_pdfiumZ_FPDFPageObj_GetFillColor(W(inst), A(object), R ? out : 0, G ? out + 4 : 0,
                                               B ? out + 8 : 0, Al ? out + 12 : 0);
    store(inst, R, out);
    store(inst, G, out + 4);
    store(inst, B, out + 8);
    store(inst, Al, out + 12);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_FONT FPDFTextObj_GetFont(FPDF_PAGEOBJECT text) {
  return enter<FPDF_FONT>(nullptr, {text}, [&](Instance& inst) {
    return wrap<FPDF_FONT>(inst, Z_pdfiumZ_FPDFTextObj_GetFont(W(inst), A(text)));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFTextObj_GetFontSize(FPDF_PAGEOBJECT text, float* size) {
  return enter<FPDF_BOOL>(0, {text}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(4);
    u32 r = Z_pdfiumZ_FPDFTextObj_GetFontSize(W(inst), A(text), size ? out : 0);
    store(inst, size, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API unsigned long FPDFTextObj_GetText(FPDF_PAGEOBJECT text_object,
                                                  FPDF_TEXTPAGE text_page, FPDF_WCHAR* buffer,
                                                  unsigned long length) {
  return enter<unsigned long>(0, {text_object, text_page}, [&](Instance& inst) {
    return string_out(inst, buffer, length, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDFTextObj_GetText(W(inst), A(text_object), A(text_page), buf, len);
    });
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text) {
  return enter<FPDF_BOOL>(0, {text_object}, [&](Instance& inst) -> FPDF_BOOL {
    const size_t n = wide_string_size(text);
    HeapBlock copy(inst, n);
    if (n && !copy.addr()) return 0;
    return static_cast<FPDF_BOOL>(
        Z_pdfiumZ_FPDFText_SetText(W(inst), A(text_object), copy_in(copy, inst, text, n)));
  });
}

FPDF_EXPORT_API size_t FPDFFont_GetBaseFontName(FPDF_FONT font, char* buffer, size_t length) {
  return enter<size_t>(0, {font}, [&](Instance& inst) {
    return string_out(inst, buffer, length, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDFFont_GetBaseFontName(W(inst), A(font), buf, len);
    });
  });
}

FPDF_EXPORT_API size_t FPDFFont_GetFamilyName(FPDF_FONT font, char* buffer, size_t length) {
  return enter<size_t>(0, {font}, [&](Instance& inst) {
    return string_out(inst, buffer, length, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDFFont_GetFamilyName(W(inst), A(font), buf, len);
    });
  });
}

// ---------------------------------------------------------------- text pages

FPDF_EXPORT_API FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page) {
  return enter<FPDF_TEXTPAGE>(nullptr, {page}, [&](Instance& inst) {
    return wrap<FPDF_TEXTPAGE>(inst, Z_pdfiumZ_FPDFText_LoadPage(W(inst), A(page)));
  });
}

FPDF_EXPORT_API void FPDFText_ClosePage(FPDF_TEXTPAGE text_page) {
  if (!text_page) return;
  enter_void({text_page},
             [&](Instance& inst) { Z_pdfiumZ_FPDFText_ClosePage(W(inst), A(text_page)); });
}

FPDF_EXPORT_API int FPDFText_CountChars(FPDF_TEXTPAGE text_page) {
  return enter<int>(-1, {text_page}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFText_CountChars(W(inst), A(text_page)));
  });
}

FPDF_EXPORT_API unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text_page, int index) {
  return enter<unsigned int>(0, {text_page}, [&](Instance& inst) {
    return Z_pdfiumZ_FPDFText_GetUnicode(W(inst), A(text_page), static_cast<u32>(index));
  });
}

FPDF_EXPORT_API int FPDFText_IsGenerated(FPDF_TEXTPAGE text_page, int index) {
  return enter<int>(-1, {text_page}, [&](Instance& inst) {
    return static_cast<int>(
        Z_pdfiumZ_FPDFText_IsGenerated(W(inst), A(text_page), static_cast<u32>(index)));
  });
}

FPDF_EXPORT_API double FPDFText_GetFontSize(FPDF_TEXTPAGE text_page, int index) {
  return enter<double>(0.0, {text_page}, [&](Instance& inst) {
    return Z_pdfiumZ_FPDFText_GetFontSize(W(inst), A(text_page), static_cast<u32>(index));
  });
}

FPDF_EXPORT_API unsigned long FPDFText_GetFontInfo(FPDF_TEXTPAGE text_page, int index, void* buffer,
                                                   unsigned long buflen, int* flags) {
  return enter<unsigned long>(0, {text_page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 flags_at = frame.alloc(4);
    unsigned long r = string_out(inst, buffer, buflen, [&](u32 buf, u32 len) {
      return Z_pdfiumZ_FPDFText_GetFontInfo(W(inst), A(text_page), static_cast<u32>(index), buf,
                                            len, flags ? flags_at : 0);
    });
    store(inst, flags, flags_at);
    return r;
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetFillColor(FPDF_TEXTPAGE text_page, int index, unsigned int* R,
                                                unsigned int* G, unsigned int* B,
                                                unsigned int* Al) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(16);
    u32 r =
        Z_pdfiumZ_FPDFText_GetFillColor(W(inst), A(text_page), static_cast<u32>(index), R ? out : 0,
                                        G ? out + 4 : 0, B ? out + 8 : 0, Al ? out + 12 : 0);
    store(inst, R, out);
    store(inst, G, out + 4);
    store(inst, B, out + 8);
    store(inst, Al, out + 12);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text_page, int index, double* left,
                                              double* right, double* bottom, double* top) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    return four_doubles(
        inst,
        [&](u32 a, u32 b, u32 c, u32 d) {
          return Z_pdfiumZ_FPDFText_GetCharBox(W(inst), A(text_page), static_cast<u32>(index), a, b,
                                               c, d);
        },
        left, right, bottom, top);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetLooseCharBox(FPDF_TEXTPAGE text_page, int index,
                                                   FS_RECTF* rect) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(sizeof(FS_RECTF));
    u32 r = Z_pdfiumZ_FPDFText_GetLooseCharBox(W(inst), A(text_page), static_cast<u32>(index),
                                               rect ? out : 0);
    store(inst, rect, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetMatrix(FPDF_TEXTPAGE text_page, int index,
                                             FS_MATRIX* matrix) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(sizeof(FS_MATRIX));
    u32 r = Z_pdfiumZ_FPDFText_GetMatrix(W(inst), A(text_page), static_cast<u32>(index),
                                         matrix ? out : 0);
    store(inst, matrix, out);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetCharOrigin(FPDF_TEXTPAGE text_page, int index, double* x,
                                                 double* y) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 out = frame.alloc(16);
    u32 r = Z_pdfiumZ_FPDFText_GetCharOrigin(W(inst), A(text_page), static_cast<u32>(index),
                                             x ? out : 0, y ? out + 8 : 0);
    store(inst, x, out);
    store(inst, y, out + 8);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API int FPDFText_GetCharInfoBatch(FPDF_TEXTPAGE text_page, int start_index, int count,
                                              FPDF_CHARINFO* infos, char* names,
                                              unsigned long names_len,
                                              unsigned long* names_needed) {
  if (names_needed) *names_needed = 0;
  if (!infos || start_index < 0 || count < 0) return -1;
  return enter<int>(-1, {text_page}, [&](Instance& inst) -> int {
    const u32 tp = A(text_page);
    const int total = static_cast<int>(Z_pdfiumZ_FPDFText_CountChars(W(inst), tp));
    if (total < 0) return -1;
    const int end =
        start_index >= total ? start_index : start_index + std::min(count, total - start_index);
    // The getters' outputs, on the sandbox stack for the whole walk.
    constexpr u32 kName = 256;
    StackFrame frame(inst);
    const u32 box = frame.alloc(32), origin = frame.alloc(16), matrix = frame.alloc(24);
    const u32 fill = frame.alloc(16), font_flags = frame.alloc(4), name = frame.alloc(kName);
    // The distinct names met so far and where their bytes go in `names`.
    std::vector<std::pair<std::string, u32>> seen;
    std::size_t last_seen = 0;
    u64 used = 0;
    for (int i = start_index; i < end; ++i) {
      const u32 at = static_cast<u32>(i);
      FPDF_CHARINFO& out = infos[i - start_index];
      out = FPDF_CHARINFO{};
      std::memset(sandbox_ptr(inst, box, 32), 0, 32);
      std::memset(sandbox_ptr(inst, origin, 16), 0, 16);
      std::memset(sandbox_ptr(inst, matrix, 24), 0, 24);
      std::memset(sandbox_ptr(inst, fill, 16), 0, 16);
      std::memset(sandbox_ptr(inst, font_flags, 4), 0, 4);
      out.unicode = Z_pdfiumZ_FPDFText_GetUnicode(W(inst), tp, at);
      if (static_cast<int>(Z_pdfiumZ_FPDFText_IsGenerated(W(inst), tp, at)) == 1)
        out.flags |= FPDF_CHARINFO_GENERATED;
      if (Z_pdfiumZ_FPDFText_GetCharBox(W(inst), tp, at, box, box + 8, box + 16, box + 24)) {
        out.flags |= FPDF_CHARINFO_HAS_BOX;
        out.left = read_value<double>(inst, box);
        out.right = read_value<double>(inst, box + 8);
        out.bottom = read_value<double>(inst, box + 16);
        out.top = read_value<double>(inst, box + 24);
      }
      if (Z_pdfiumZ_FPDFText_GetCharOrigin(W(inst), tp, at, origin, origin + 8)) {
        out.flags |= FPDF_CHARINFO_HAS_ORIGIN;
        out.origin_x = read_value<double>(inst, origin);
        out.origin_y = read_value<double>(inst, origin + 8);
      }
      out.font_size = Z_pdfiumZ_FPDFText_GetFontSize(W(inst), tp, at);
      if (Z_pdfiumZ_FPDFText_GetMatrix(W(inst), tp, at, matrix)) {
        out.flags |= FPDF_CHARINFO_HAS_MATRIX;
        out.matrix = read_value<FS_MATRIX>(inst, matrix);
      }
      if (Z_pdfiumZ_FPDFText_GetFillColor(W(inst), tp, at, fill, fill + 4, fill + 8, fill + 12)) {
        out.flags |= FPDF_CHARINFO_HAS_FILL;
        out.fill_r = read_value<u32>(inst, fill);
        out.fill_g = read_value<u32>(inst, fill + 4);
        out.fill_b = read_value<u32>(inst, fill + 8);
        out.fill_a = read_value<u32>(inst, fill + 12);
      }
      u32 needed = Z_pdfiumZ_FPDFText_GetFontInfo(W(inst), tp, at, name, kName, font_flags);
      out.font_flags = read_value<int>(inst, font_flags);
      if (needed == 0) continue;
      std::string_view bytes;
      HeapBlock long_name(inst, needed > kName ? needed : 0);
      if (needed <= kName) {
        bytes = {reinterpret_cast<const char*>(sandbox_ptr(inst, name, needed)), needed};
      } else {
        if (!long_name.addr()) continue;
        needed = std::min(
            needed, Z_pdfiumZ_FPDFText_GetFontInfo(W(inst), tp, at, long_name.addr(), needed, 0));
        bytes = {reinterpret_cast<const char*>(sandbox_ptr(inst, long_name.addr(), needed)),
                 needed};
      }
      // Neighbouring characters mostly share their font: the last name is tried first.
      if (last_seen >= seen.size() || seen[last_seen].first != bytes) {
        last_seen = seen.size();
        for (std::size_t k = 0; k < seen.size(); ++k) {
          if (seen[k].first == bytes) {
            last_seen = k;
            break;
          }
        }
        if (last_seen == seen.size()) {
          seen.emplace_back(std::string(bytes), static_cast<u32>(std::min<u64>(used, UINT32_MAX)));
          if (names && used + bytes.size() <= names_len)
            std::memcpy(names + used, bytes.data(), bytes.size());
          used += bytes.size();
        }
      }
      out.font_name_offset = seen[last_seen].second;
      out.font_name_length = static_cast<u32>(bytes.size());
    }
    if (names_needed) *names_needed = static_cast<unsigned long>(used);
    return end - start_index;
  });
}

FPDF_EXPORT_API int FPDFText_GetCharIndexAtPos(FPDF_TEXTPAGE text_page, double x, double y,
                                               double x_tolerance, double y_tolerance) {
  return enter<int>(-3, {text_page}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFText_GetCharIndexAtPos(W(inst), A(text_page), x, y,
                                                                 x_tolerance, y_tolerance));
  });
}

FPDF_EXPORT_API int FPDFText_GetText(FPDF_TEXTPAGE text_page, int start_index, int count,
                                     unsigned short* result) {
  if (!result || count < 0 || start_index < 0 || count > (1 << 28)) return 0;
  return enter<int>(0, {text_page}, [&](Instance& inst) -> int {
    const size_t bytes = (static_cast<size_t>(count) + 1) * 2;
    HeapBlock block(inst, bytes);
    if (!block.addr()) return 0;
    int n = static_cast<int>(Z_pdfiumZ_FPDFText_GetText(W(inst), A(text_page),
                                                        static_cast<u32>(start_index),
                                                        static_cast<u32>(count), block.addr()));
    if (n > 0)
      copy_out(inst, result, block.addr(), std::min<size_t>(static_cast<size_t>(n) * 2, bytes));
    return n;
  });
}

FPDF_EXPORT_API int FPDFText_CountRects(FPDF_TEXTPAGE text_page, int start_index, int count) {
  return enter<int>(0, {text_page}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFText_CountRects(
        W(inst), A(text_page), static_cast<u32>(start_index), static_cast<u32>(count)));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text_page, int rect_index, double* left,
                                           double* top, double* right, double* bottom) {
  return enter<FPDF_BOOL>(0, {text_page}, [&](Instance& inst) {
    return four_doubles(
        inst,
        [&](u32 a, u32 b, u32 c, u32 d) {
          return Z_pdfiumZ_FPDFText_GetRect(W(inst), A(text_page), static_cast<u32>(rect_index), a,
                                            b, c, d);
        },
        left, top, right, bottom);
  });
}

FPDF_EXPORT_API int FPDFText_GetBoundedText(FPDF_TEXTPAGE text_page, double left, double top,
                                            double right, double bottom, unsigned short* buffer,
                                            int buflen) {
  return enter<int>(0, {text_page}, [&](Instance& inst) -> int {
    const u32 chars = buffer && buflen > 0 ? static_cast<u32>(std::min(buflen, 1 << 28)) : 0;
    HeapBlock block(inst, static_cast<size_t>(chars) * 2);
    if (chars && !block.addr()) return 0;
    int n = static_cast<int>(Z_pdfiumZ_FPDFText_GetBoundedText(W(inst), A(text_page), left, top,
                                                               right, bottom, block.addr(), chars));
    if (chars && n > 0) copy_out(inst, buffer, block.addr(), std::min<u64>(n, chars) * 2);
    return n;
  });
}

FPDF_EXPORT_API FPDF_PAGEOBJECT FPDFText_GetTextObject(FPDF_TEXTPAGE text_page, int index) {
  return enter<FPDF_PAGEOBJECT>(nullptr, {text_page}, [&](Instance& inst) {
    return wrap<FPDF_PAGEOBJECT>(
        inst, Z_pdfiumZ_FPDFText_GetTextObject(W(inst), A(text_page), static_cast<u32>(index)));
  });
}

FPDF_EXPORT_API FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text_page, FPDF_WIDESTRING findwhat,
                                                  unsigned long flags, int start_index) {
  return enter<FPDF_SCHHANDLE>(nullptr, {text_page}, [&](Instance& inst) -> FPDF_SCHHANDLE {
    const size_t n = wide_string_size(findwhat);
    HeapBlock what(inst, n);
    if (n && !what.addr()) return nullptr;
    // PDFium keeps its own copy of the query: the block may go when the call returns.
    return wrap<FPDF_SCHHANDLE>(
        inst, Z_pdfiumZ_FPDFText_FindStart(W(inst), A(text_page), copy_in(what, inst, findwhat, n),
                                           static_cast<u32>(flags), static_cast<u32>(start_index)));
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle) {
  return enter<FPDF_BOOL>(0, {handle}, [&](Instance& inst) {
    return static_cast<FPDF_BOOL>(Z_pdfiumZ_FPDFText_FindNext(W(inst), A(handle)));
  });
}

FPDF_EXPORT_API int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle) {
  return enter<int>(0, {handle}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFText_GetSchResultIndex(W(inst), A(handle)));
  });
}

FPDF_EXPORT_API int FPDFText_GetSchCount(FPDF_SCHHANDLE handle) {
  return enter<int>(0, {handle}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFText_GetSchCount(W(inst), A(handle)));
  });
}

FPDF_EXPORT_API void FPDFText_FindClose(FPDF_SCHHANDLE handle) {
  if (!handle) return;
  enter_void({handle}, [&](Instance& inst) { Z_pdfiumZ_FPDFText_FindClose(W(inst), A(handle)); });
}

// ---------------------------------------------------------------- bitmaps and rendering

namespace {

// A four-byte-per-pixel format whose pixels the host can fill itself.
bool host_fillable(int format) { return format == FPDFBitmap_BGRx || format == FPDFBitmap_BGRA; }

// A bitmap of a four-byte format in sandbox memory the host allocated, zeroed by the host at
// its first use (a native memset, not PDFium's allocation zeroing the buffer a byte at a time
// inside the sandbox; not at all when that use fills the whole bitmap); 0 when the format or
// the size does not suit, the caller then lets PDFium allocate.
u32 create_cleared_bitmap(Instance& inst, int width, int height, int format) {
  if (!host_fillable(format) || width <= 0 || height <= 0 || width > (1 << 29) / 4) return 0;
  const uint64_t stride = static_cast<uint64_t>(width) * 4;
  const uint64_t bytes = stride * static_cast<uint64_t>(height);
  if (bytes >= (uint64_t{1} << 31)) return 0;
  HeapBlock pixels(inst, static_cast<size_t>(bytes));
  if (!pixels.addr()) return 0;
  sandbox_ptr(inst, pixels.addr(), bytes);  // in bounds
  u32 bmp = Z_pdfiumZ_FPDFBitmap_CreateEx(W(inst), static_cast<u32>(width),
                                          static_cast<u32>(height), static_cast<u32>(format),
                                          pixels.addr(), static_cast<u32>(stride));
  if (!bmp) return 0;
  inst.bitmap_buffers[bmp] = pixels.release();
  inst.uncleared_bitmaps[bmp] = bytes;
  return bmp;
}

// Sets every pixel of a four-byte bitmap to one value: a memset when its four bytes are
// equal (white, black), else the first row and copies of it.
void fill_pixels(uint8_t* base, u32 w, u32 h, u32 pitch, uint32_t value) {
  const size_t row_bytes = static_cast<size_t>(w) * 4;
  if ((value & 0xFFu) * 0x01010101u == value) {
    if (pitch == row_bytes) {
      std::memset(base, static_cast<int>(value & 0xFFu), row_bytes * h);
    } else {
      for (u32 y = 0; y < h; ++y)
        std::memset(base + static_cast<size_t>(pitch) * y, static_cast<int>(value & 0xFFu),
                    row_bytes);
    }
    return;
  }
  uint32_t* first = reinterpret_cast<uint32_t*>(base);
  std::fill(first, first + w, value);
  for (u32 y = 1; y < h; ++y) std::memcpy(base + static_cast<size_t>(pitch) * y, base, row_bytes);
}

}  // namespace

FPDF_EXPORT_API FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha) {
  return enter<FPDF_BITMAP>(nullptr, {}, [&](Instance& inst) -> FPDF_BITMAP {
    u32 bmp = Z_pdfiumZ_FPDFBitmap_Create(W(inst), static_cast<u32>(width),
                                          static_cast<u32>(height), static_cast<u32>(alpha));
    if (bmp) ++inst.sandbox_bitmaps;
    return wrap<FPDF_BITMAP>(inst, bmp);
  });
}

FPDF_EXPORT_API FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan,
                                                int stride) {
  return enter<FPDF_BITMAP>(nullptr, {}, [&](Instance& inst) -> FPDF_BITMAP {
    // A caller's buffer cannot be shared with the sandbox: PDFium draws into its own copy,
    // which is copied into the caller's buffer after every drawing call.
    u32 bmp = first_scan ? 0 : create_cleared_bitmap(inst, width, height, format);
    if (!bmp)
      bmp =
          Z_pdfiumZ_FPDFBitmap_CreateEx(W(inst), static_cast<u32>(width), static_cast<u32>(height),
                                        static_cast<u32>(format), 0, static_cast<u32>(stride));
    if (!bmp) return nullptr;
    if (first_scan) {
      const u32 pitch = Z_pdfiumZ_FPDFBitmap_GetStride(W(inst), bmp);
      if (stride > 0 && pitch != static_cast<u32>(stride)) {
        Z_pdfiumZ_FPDFBitmap_Destroy(W(inst), bmp);
        return nullptr;
      }
      const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
      inst.host_bitmaps[bmp] = engine::HostBitmap{static_cast<uint8_t*>(first_scan), bytes};
      sync_host_bitmap(inst, bmp, false);
    } else {
      ++inst.sandbox_bitmaps;
    }
    return wrap<FPDF_BITMAP>(inst, bmp);
  });
}

FPDF_EXPORT_API FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width,
                                              int height, FPDF_DWORD color) {
  return enter<FPDF_BOOL>(0, {bitmap}, [&](Instance& inst) -> FPDF_BOOL {
    // The whole of a four-byte bitmap in an opaque colour, as PDFium stores it (B, G, R and
    // 0xFF), written by the host.
    if ((color >> 24) == 0xFF && inst.host_bitmaps.count(A(bitmap)) == 0) {
      const u32 bmp = A(bitmap);
      const int format = static_cast<int>(Z_pdfiumZ_FPDFBitmap_GetFormat(W(inst), bmp));
      const u32 w = Z_pdfiumZ_FPDFBitmap_GetWidth(W(inst), bmp);
      const u32 h = Z_pdfiumZ_FPDFBitmap_GetHeight(W(inst), bmp);
      const u32 pitch = Z_pdfiumZ_FPDFBitmap_GetStride(W(inst), bmp);
      const u32 pixels = Z_pdfiumZ_FPDFBitmap_GetBuffer(W(inst), bmp);
      if (host_fillable(format) && left == 0 && top == 0 && static_cast<u32>(width) == w &&
          static_cast<u32>(height) == h && w > 0 && h > 0 && pixels && pitch >= w * 4) {
        uint8_t* base = sandbox_ptr(inst, pixels, static_cast<uint64_t>(pitch) * h);
        inst.uncleared_bitmaps.erase(bmp);
        fill_pixels(base, w, h, pitch, static_cast<uint32_t>(color));
        return 1;
      }
    }
    pixels_in(inst, A(bitmap));
    u32 r = Z_pdfiumZ_FPDFBitmap_FillRect(W(inst), A(bitmap), static_cast<u32>(left),
                                          static_cast<u32>(top), static_cast<u32>(width),
                                          static_cast<u32>(height), static_cast<u32>(color));
    sync_host_bitmap(inst, A(bitmap), true);
    return static_cast<FPDF_BOOL>(r);
  });
}

FPDF_EXPORT_API void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  return enter<void*>(nullptr, {bitmap}, [&](Instance& inst) -> void* {
    if (auto it = inst.host_bitmaps.find(A(bitmap)); it != inst.host_bitmaps.end())
      return it->second.buffer;
    pixels_in(inst, A(bitmap));
    u32 pixels = Z_pdfiumZ_FPDFBitmap_GetBuffer(W(inst), A(bitmap));
    return pixels ? inst.mem() + pixels : nullptr;
  });
}

FPDF_EXPORT_API int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap) {
  return enter<int>(0, {bitmap}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFBitmap_GetWidth(W(inst), A(bitmap)));
  });
}

FPDF_EXPORT_API int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap) {
  return enter<int>(0, {bitmap}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFBitmap_GetHeight(W(inst), A(bitmap)));
  });
}

FPDF_EXPORT_API int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) {
  return enter<int>(0, {bitmap}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFBitmap_GetStride(W(inst), A(bitmap)));
  });
}

FPDF_EXPORT_API int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap) {
  return enter<int>(FPDFBitmap_Unknown, {bitmap}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDFBitmap_GetFormat(W(inst), A(bitmap)));
  });
}

FPDF_EXPORT_API void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  if (!bitmap) return;
  std::lock_guard<std::recursive_mutex> guard(engine::sandbox_lock());
  if (!engine::handles_current({bitmap})) {
    // A bitmap of a discarded instance: only its pages are left to release.
    engine::release_stale_bitmap(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bitmap) >> 32));
    return;
  }
  enter_void({bitmap}, [&](Instance& inst) {
    if (inst.host_bitmaps.erase(A(bitmap)) == 0 && inst.sandbox_bitmaps > 0) --inst.sandbox_bitmaps;
    Z_pdfiumZ_FPDFBitmap_Destroy(W(inst), A(bitmap));
    if (auto it = inst.bitmap_buffers.find(A(bitmap)); it != inst.bitmap_buffers.end()) {
      Z_pdfiumZ_free(W(inst), it->second);
      inst.bitmap_buffers.erase(it);
      inst.uncleared_bitmaps.erase(A(bitmap));
    }
  });
}

FPDF_EXPORT_API void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x,
                                           int start_y, int size_x, int size_y, int rotate,
                                           int flags) {
  enter_void({bitmap, page}, [&](Instance& inst) {
    pixels_in(inst, A(bitmap));
    Z_pdfiumZ_FPDF_RenderPageBitmap(W(inst), A(bitmap), A(page), static_cast<u32>(start_x),
                                    static_cast<u32>(start_y), static_cast<u32>(size_x),
                                    static_cast<u32>(size_y), static_cast<u32>(rotate),
                                    static_cast<u32>(flags));
    sync_host_bitmap(inst, A(bitmap), true);
  });
}

FPDF_EXPORT_API void FPDF_RenderPageBitmapWithMatrix(FPDF_BITMAP bitmap, FPDF_PAGE page,
                                                     const FS_MATRIX* matrix,
                                                     const FS_RECTF* clipping, int flags) {
  enter_void({bitmap, page}, [&](Instance& inst) {
    StackFrame frame(inst);
    u32 m = 0, c = 0;
    if (matrix) {
      m = frame.alloc(sizeof(FS_MATRIX));
      std::memcpy(sandbox_ptr(inst, m, sizeof(FS_MATRIX)), matrix, sizeof(FS_MATRIX));
    }
    if (clipping) {
      c = frame.alloc(sizeof(FS_RECTF));
      std::memcpy(sandbox_ptr(inst, c, sizeof(FS_RECTF)), clipping, sizeof(FS_RECTF));
    }
    pixels_in(inst, A(bitmap));
    Z_pdfiumZ_FPDF_RenderPageBitmapWithMatrix(W(inst), A(bitmap), A(page), m, c,
                                              static_cast<u32>(flags));
    sync_host_bitmap(inst, A(bitmap), true);
  });
}

// ---------------------------------------------------------------- forms

FPDF_EXPORT_API FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document,
                                                                FPDF_FORMFILLINFO* form_info) {
  // The caller's block carries no callbacks the sandbox could call: the sandbox uses its own
  // form-fill information, which draws forms the same way.
  if (!form_info) return nullptr;
  return enter<FPDF_FORMHANDLE>(nullptr, {document}, [&](Instance& inst) -> FPDF_FORMHANDLE {
    u32 info = Z_pdfiumZ_PDFiumExt_OpenFormFillInfo(W(inst));
    if (!info) return nullptr;
    u32 handle = Z_pdfiumZ_PDFiumExt_InitFormFillEnvironment(W(inst), A(document), info);
    if (!handle) {
      Z_pdfiumZ_PDFiumExt_CloseFormFillInfo(W(inst), info);
      return nullptr;
    }
    inst.form_infos[handle] = info;
    return wrap<FPDF_FORMHANDLE>(inst, handle);
  });
}

FPDF_EXPORT_API void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE handle) {
  if (!handle) return;
  enter_void({handle}, [&](Instance& inst) {
    Z_pdfiumZ_PDFiumExt_ExitFormFillEnvironment(W(inst), A(handle));
    if (auto it = inst.form_infos.find(A(handle)); it != inst.form_infos.end()) {
      Z_pdfiumZ_PDFiumExt_CloseFormFillInfo(W(inst), it->second);
      inst.form_infos.erase(it);
    }
  });
}

FPDF_EXPORT_API void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE handle) {
  enter_void({page, handle},
             [&](Instance& inst) { Z_pdfiumZ_FORM_OnAfterLoadPage(W(inst), A(page), A(handle)); });
}

FPDF_EXPORT_API void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE handle) {
  enter_void({page, handle}, [&](Instance& inst) {
    Z_pdfiumZ_FORM_OnBeforeClosePage(W(inst), A(page), A(handle));
  });
}

FPDF_EXPORT_API void FPDF_FFLDraw(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page,
                                  int start_x, int start_y, int size_x, int size_y, int rotate,
                                  int flags) {
  enter_void({handle, bitmap, page}, [&](Instance& inst) {
    pixels_in(inst, A(bitmap));
    Z_pdfiumZ_FPDF_FFLDraw(W(inst), A(handle), A(bitmap), A(page), static_cast<u32>(start_x),
                           static_cast<u32>(start_y), static_cast<u32>(size_x),
                           static_cast<u32>(size_y), static_cast<u32>(rotate),
                           static_cast<u32>(flags));
    sync_host_bitmap(inst, A(bitmap), true);
  });
}

FPDF_EXPORT_API int FPDF_GetFormType(FPDF_DOCUMENT document) {
  return enter<int>(FORMTYPE_NONE, {document}, [&](Instance& inst) {
    return static_cast<int>(Z_pdfiumZ_FPDF_GetFormType(W(inst), A(document)));
  });
}

// Every export of the interface list must be defined above with the declared signature.
#define QUIVA_FPDF_EXPORT(ret, name, params, args) \
  static_assert(std::is_same_v<decltype(&name), ret(*) params>, #name);
#define QUIVA_FPDF_OPTIONAL_EXPORT QUIVA_FPDF_EXPORT
#include "pdfium/fpdf_exports.inc"
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
#undef QUIVA_FPDF_EXPORT
