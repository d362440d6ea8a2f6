// The part of the fake engine the tests drive.
//
// FPDF_LoadCustomDocument reads the whole file through the reader and accepts it when it
// begins with "%PDF" (otherwise FPDF_ERR_FORMAT). FPDF_SaveAsCopy writes, as chosen by the
// environment variable QUIVA_FAKE_SAVE:
//   unset     a small well-formed one-page PDF, in several blocks;
//   "garbage" bytes that are no PDF;
//   "fail"    nothing, and reports failure.
// Two extra exports let a test see which copy was bound and what it did.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdfium/fpdf_api.h"

#ifndef QUIVA_FAKE_ID
#define QUIVA_FAKE_ID 1
#endif

namespace {

int g_init_calls = 0;
int g_open_documents = 0;
unsigned long g_last_error = FPDF_ERR_SUCCESS;

struct FakeDocument {
  std::string bytes;
};

const char kMinimalPdf[] =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 4 >>\n"
    "%%EOF\n";

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int quiva_fake_pdfium_id() { return QUIVA_FAKE_ID; }
__attribute__((visibility("default"))) int quiva_fake_pdfium_init_calls() { return g_init_calls; }
__attribute__((visibility("default"))) int quiva_fake_pdfium_open_documents() {
  return g_open_documents;
}

void FPDF_InitLibrary() { ++g_init_calls; }

unsigned long FPDF_GetLastError() { return g_last_error; }

FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* access, FPDF_BYTESTRING password) {
  auto* doc = new FakeDocument;
  doc->bytes.resize(access->m_FileLen);
  // Read in small blocks, the last one short, as the engine does.
  const unsigned long block = 7;
  for (unsigned long pos = 0; pos < access->m_FileLen; pos += block) {
    const unsigned long n = access->m_FileLen - pos < block ? access->m_FileLen - pos : block;
    if (!access->m_GetBlock(access->m_Param, pos,
                            reinterpret_cast<unsigned char*>(&doc->bytes[pos]), n)) {
      delete doc;
      g_last_error = FPDF_ERR_FILE;
      return nullptr;
    }
  }
  if (doc->bytes.compare(0, 4, "%PDF") != 0) {
    delete doc;
    g_last_error = FPDF_ERR_FORMAT;
    return nullptr;
  }
  ++g_open_documents;
  g_last_error = FPDF_ERR_SUCCESS;
  return reinterpret_cast<FPDF_DOCUMENT>(doc);
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
  if (document == nullptr) return;
  delete reinterpret_cast<FakeDocument*>(document);
  --g_open_documents;
}

FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* sink, FPDF_DWORD flags) {
  if (document == nullptr || flags != 0) return 0;
  const char* mode = std::getenv("QUIVA_FAKE_SAVE");
  if (mode != nullptr && std::strcmp(mode, "fail") == 0) return 0;
  const std::string out = (mode != nullptr && std::strcmp(mode, "garbage") == 0)
                              ? std::string("this is not a PDF at all\n")
                              : std::string(kMinimalPdf);
  for (std::size_t pos = 0; pos < out.size(); pos += 16) {
    const std::size_t n = out.size() - pos < 16 ? out.size() - pos : 16;
    if (!sink->WriteBlock(sink, out.data() + pos, n)) return 0;
  }
  return 1;
}

}  // extern "C"
