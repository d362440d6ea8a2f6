#include "pdf/engine/pdfium_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/engine/binding_test_support.h"
#include "pdf/engine/pdfium_handles.h"

namespace quiva {
namespace {

using testing_support::ScratchDir;
using testing_support::write_file;

TEST(PdfiumErrorText, NamesEachFailureClass) {
  struct Case {
    unsigned long code;
    const char* text;
  };
  const Case cases[] = {
      {FPDF_ERR_UNKNOWN, "Unknown error"},
      {FPDF_ERR_FILE, "File not found or could not be opened"},
      {FPDF_ERR_FORMAT, "Format error: not a PDF or corrupted"},
      {FPDF_ERR_PASSWORD, "Password required or incorrect"},
      {FPDF_ERR_SECURITY, "Unsupported security scheme"},
      {FPDF_ERR_PAGE, "Page not found or content error"},
      {QUIVA_ENGINE_ERR_TIMEOUT, "Il motore PDF ha impiegato troppo tempo: operazione interrotta"},
      {QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE,
       "Il motore PDF non è riuscito a riservare la sua memoria "
       "(limite della memoria virtuale troppo basso)"},
      {99, "Unknown error (code 99)"},
      {1000, "Unknown error (code 1000)"},
      {1003, "Unknown error (code 1003)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(pdfium_error_text(c.code), c.text);
  }
}

// The code FPDF_GetLastError answers in the failure-text tests below.
unsigned long g_last_error = FPDF_ERR_SUCCESS;
unsigned long last_error() { return g_last_error; }
int g_page_count = 3;
int page_count(FPDF_DOCUMENT) { return g_page_count; }

TEST(PdfiumFailureText, SaysWhatFailedAndNeverReportsAStaleCode) {
  PdfiumApi api;
  api.FPDF_GetLastError = &last_error;
  api.FPDF_GetPageCount = &page_count;
  const std::string timeout = "Il motore PDF ha impiegato troppo tempo: operazione interrotta";
  enum class Call { Load, Other, Page };
  struct Case {
    const char* name;
    Call call;
    unsigned long code;  // what FPDF_GetLastError answers
    std::uint32_t page;  // Call::Page: the index asked for (the document has 3 pages)
    std::string text;
  };
  const Case cases[] = {
      // Document loads set the code: a cause is named as it is, the rest get a lead-in.
      {"load: format", Call::Load, FPDF_ERR_FORMAT, 0, "Format error: not a PDF or corrupted"},
      {"load: password", Call::Load, FPDF_ERR_PASSWORD, 0, "Password required or incorrect"},
      {"load: unknown", Call::Load, FPDF_ERR_UNKNOWN, 0, "Cannot load the document: Unknown error"},
      {"load: no code set", Call::Load, FPDF_ERR_SUCCESS, 0,
       "Cannot load the document: Unknown error"},
      {"load: code outside the table", Call::Load, 99, 0,
       "Cannot load the document: Unknown error (code 99)"},
      {"load: engine time-out", Call::Load, QUIVA_ENGINE_ERR_TIMEOUT, 0, timeout},
      // Other calls leave the code of an earlier failure: only the engine's own codes count.
      {"call: stale password", Call::Other, FPDF_ERR_PASSWORD, 0,
       "Cannot copy the pages: Unknown error"},
      {"call: no code", Call::Other, FPDF_ERR_SUCCESS, 0, "Cannot copy the pages: Unknown error"},
      {"call: engine time-out", Call::Other, QUIVA_ENGINE_ERR_TIMEOUT, 0,
       "Cannot copy the pages: " + timeout},
      {"page: stale password", Call::Page, FPDF_ERR_PASSWORD, 2,
       "Cannot load page index 2: Page not found or content error"},
      {"page: no code", Call::Page, FPDF_ERR_SUCCESS, 0,
       "Cannot load page index 0: Page not found or content error"},
      {"page: engine time-out", Call::Page, QUIVA_ENGINE_ERR_TIMEOUT, 1,
       "Cannot load page index 1: " + timeout},
      {"page: index equal to the count", Call::Page, FPDF_ERR_SUCCESS, 3,
       "Invalid page index 3 (document has 3 pages)"},
      {"page: index from 2^31", Call::Page, FPDF_ERR_PASSWORD, 2147483648u,
       "Invalid page index 2147483648 (document has 3 pages)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_last_error = c.code;
    switch (c.call) {
      case Call::Load:
        EXPECT_EQ(pdfium_load_error_text(api), c.text);
        break;
      case Call::Other:
        EXPECT_EQ(pdfium_call_error_text(api, "Cannot copy the pages"), c.text);
        break;
      case Call::Page:
        EXPECT_EQ(pdfium_page_error_text(api, c.page, api.FPDF_GetPageCount(nullptr)), c.text);
        break;
    }
  }
  g_last_error = FPDF_ERR_SUCCESS;
}

TEST(Utf16Decoding, StrictRefusesUnpairedSurrogatesLossyReplacesThem) {
  struct Case {
    const char* name;
    std::u16string input;
    std::optional<std::string> strict;
    std::string lossy;
  };
  const Case cases[] = {
      {"ascii", u"Title", "Title", "Title"},
      {"two- and three-byte forms", u"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC",
       "caf\xC3\xA9 \xE2\x82\xAC"},
      {"surrogate pair", u"\U0001F600!", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"high half at the end", std::u16string(u"ab") + char16_t(0xD83D), std::nullopt,
       "ab\xEF\xBF\xBD"},
      {"low half alone", std::u16string(1, char16_t(0xDE00)) + u"x", std::nullopt, "\xEF\xBF\xBDx"},
      {"two high halves then low",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, std::nullopt,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"empty", u"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_to_utf8_strict(c.input), c.strict);
    EXPECT_EQ(utf16_to_utf8_lossy(c.input), c.lossy);
  }
}

TEST(Utf8Encoding, RoundTripsAndReplacesInvalidBytes) {
  EXPECT_EQ(utf8_to_utf16("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00e9 \U0001F600");
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      // A truncated form is one maximal ill-formed subsequence, as in to_valid_utf8.
      {"truncated three-byte form", "\xE2\x82", u"\uFFFD"},
      {"truncated four-byte form before a letter", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_to_utf16(c.input), c.expected);
  }
}

// An export of the byte protocol serving a fixed UTF-16 text with its NUL.
struct ByteExport {
  std::u16string text;             // written with a terminating NUL
  unsigned long report_extra = 0;  // added to the size of the second answer
  int calls = 0;

  unsigned long operator()(void* buffer, unsigned long length) {
    ++calls;
    const unsigned long needed = static_cast<unsigned long>((text.size() + 1) * 2);
    if (buffer != nullptr && length >= needed) {
      std::memcpy(buffer, text.c_str(), needed);
      return needed + report_extra;
    }
    return needed;
  }
};

TEST(Utf16BytesProtocol, AsksForTheSizeThenReadsWithoutTheTerminator) {
  ByteExport title{u"Report \u00e9"};
  EXPECT_EQ(read_utf16_bytes(std::ref(title)), u"Report \u00e9");
  EXPECT_EQ(title.calls, 2);

  ByteExport empty{u""};
  EXPECT_EQ(read_utf16_bytes(std::ref(empty)), u"");

  // A second answer larger than the buffer never reads past it.
  ByteExport growing{u"abc", 64};
  EXPECT_EQ(read_utf16_bytes(std::ref(growing)), u"abc");

  int calls = 0;
  EXPECT_EQ(read_utf16_bytes([&](void*, unsigned long) {
              ++calls;
              return 0UL;
            }),
            u"");
  EXPECT_EQ(calls, 1) << "a size of 0 needs no second call";
}

TEST(CharBytesProtocol, ReadsTheNameWithoutItsNul) {
  const std::string name = "Helvetica-Bold";
  EXPECT_EQ(read_char_bytes([&](char* buffer, std::size_t length) -> std::size_t {
              if (buffer != nullptr && length >= name.size() + 1) {
                std::memcpy(buffer, name.c_str(), name.size() + 1);
              }
              return name.size() + 1;
            }),
            name);
}

TEST(FileReader, ServesBlocksAndRefusesRangesPastTheEnd) {
  ScratchDir dir;
  write_file(dir.path() / "f.bin", "0123456789");
  auto reader = FileReader::open(dir.str("f.bin"));
  ASSERT_TRUE(reader) << reader.error().message();
  FPDF_FILEACCESS* access = (*reader)->access();
  ASSERT_EQ(access->m_FileLen, 10u);

  struct Case {
    const char* name;
    unsigned long position;
    unsigned long size;
    int ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"whole file", 0, 10, 1, "0123456789"},
      {"middle", 3, 4, 1, "3456"},
      {"last byte", 9, 1, 1, "9"},
      {"one past the end", 9, 2, 0, ""},
      {"start past the end", 11, 0, 0, ""},
      {"size that wraps around", 5, ~0UL - 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(16, '\0');
    const int ok = access->m_GetBlock(access->m_Param, c.position,
                                      reinterpret_cast<unsigned char*>(buffer.data()), c.size);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(buffer.substr(0, c.size), c.bytes);
    }
  }
}

TEST(FileReader, OpenErrorsCarryThePathAndTheSystemText) {
  ScratchDir dir;
  ::mkfifo(dir.str("fifo").c_str(), 0600);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir.str("missing.pdf"),
       "Cannot open file " + dir.str("missing.pdf") + ": No such file or directory (os error 2)"},
      {dir.str(), "Cannot open file " + dir.str() + ": not a regular file"},
      // A FIFO is refused without blocking on the open.
      {dir.str("fifo"), "Cannot open file " + dir.str("fifo") + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto reader = FileReader::open(c.path);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind(), "pdf");
    EXPECT_EQ(reader.error().message(), c.message);
  }
}

TEST(WriteSinks, CollectBlocksAndReportTheFirstFailure) {
  StringWriteSink memory;
  FPDF_FILEWRITE* w = memory.get();
  EXPECT_EQ(w->WriteBlock(w, "%PDF", 4), 1);
  EXPECT_EQ(w->WriteBlock(w, "-1.7", 4), 1);
  EXPECT_EQ(memory.data(), "%PDF-1.7");
  EXPECT_TRUE(memory.error().empty());

  ScratchDir dir;
  const int fd = ::open(dir.str("out.pdf").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  FdWriteSink file(fd);
  EXPECT_EQ(file.get()->WriteBlock(file.get(), "abc", 3), 1);
  ::close(fd);
  EXPECT_EQ(testing_support::list_dir(dir.path()), std::vector<std::string>{"out.pdf"});
  // The descriptor is gone: the next block fails, and so does every one after it.
  EXPECT_EQ(file.get()->WriteBlock(file.get(), "def", 3), 0);
  EXPECT_EQ(file.error(), "Bad file descriptor (os error 9)");
  EXPECT_EQ(file.get()->WriteBlock(file.get(), "", 0), 0);
}

// Handles over a table of recording functions instead of a real engine.
std::vector<std::string>* g_events = nullptr;

PdfiumApi recording_api() {
  PdfiumApi api;
  api.FPDF_CloseDocument = [](FPDF_DOCUMENT) { g_events->push_back("close document"); };
  api.FPDF_ClosePage = [](FPDF_PAGE) { g_events->push_back("close page"); };
  api.FPDF_LoadPage = [](FPDF_DOCUMENT, int index) {
    return index == 0 ? reinterpret_cast<FPDF_PAGE>(0x20) : nullptr;
  };
  api.FPDFText_LoadPage = [](FPDF_PAGE) { return reinterpret_cast<FPDF_TEXTPAGE>(0x30); };
  api.FPDFText_ClosePage = [](FPDF_TEXTPAGE) { g_events->push_back("close text page"); };
  api.FPDFText_FindStart = [](FPDF_TEXTPAGE, FPDF_WIDESTRING what, unsigned long, int) {
    g_events->push_back("find " + utf16_to_utf8_lossy(reinterpret_cast<const char16_t*>(what)));
    return reinterpret_cast<FPDF_SCHHANDLE>(0x40);
  };
  api.FPDFText_FindClose = [](FPDF_SCHHANDLE) { g_events->push_back("close search"); };
  return api;
}

TEST(PdfiumHandles, DependentObjectsCloseBeforeWhatTheyDependOn) {
  std::vector<std::string> events;
  g_events = &events;
  const PdfiumApi api = recording_api();
  {
    auto keep = std::shared_ptr<int>(new int(0), [&](int* p) {
      events.push_back("release reader");
      delete p;
    });
    DocumentPtr doc = adopt_document(api, reinterpret_cast<FPDF_DOCUMENT>(0x10), keep);
    keep.reset();
    EXPECT_FALSE(load_page(api, doc, 1)) << "a page the engine refuses gives no handle";
    PagePtr page = load_page(api, doc, 0);
    ASSERT_TRUE(page);
    TextPagePtr text = load_text_page(api, page);
    SearchPtr search = start_search(api, text, u"needle", 0, 0);
    ASSERT_TRUE(search);
    // Dropping the owners in the "wrong" order closes nothing yet.
    doc.reset();
    page.reset();
    text.reset();
    EXPECT_EQ(events, std::vector<std::string>{"find needle"});
  }
  EXPECT_EQ(events, (std::vector<std::string>{"find needle", "close search", "close text page",
                                              "close page", "close document", "release reader"}));
  EXPECT_FALSE(adopt_document(api, nullptr)) << "a null document gives no handle";
  g_events = nullptr;
}

}  // namespace
}  // namespace quiva
