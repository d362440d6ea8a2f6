// open_pdf, get_bookmarks, compress_pdf, copy_file and create_blank_pdf on generated PDFs,
// checked against qpdf and poppler where an independent reading matters.
#include "pdf/document/document.h"

#include <sys/stat.h>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/docs_fixtures.h"
#include "pdf/document/security.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test has a temporary folder; the bookmark tests all need the engine.
class OpenPdf : public DocsTest {};
class GetBookmarks : public EngineDocsTest {};
class CompressPdf : public DocsTest {};
class CopyFile : public DocsTest {};
class CreateBlankPdf : public DocsTest {};

std::string pdfinfo_field(const std::string& path, const std::string& field) {
  const auto r = run("pdfinfo " + quote(path));
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      auto value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return "<missing>";
}

// qpdf --check exits 0 only without errors and warnings.
#define EXPECT_QPDF_CHECK_PASSES(path)                     \
  do {                                                     \
    const auto check = run("qpdf --check " + quote(path)); \
    EXPECT_EQ(check.status, 0) << check.output;            \
  } while (0)

// ---- open_pdf -------------------------------------------------------------------------------

TEST_F(OpenPdf, SummaryMatchesPdfinfo) {
  QUIVA_REQUIRE_ENGINE();
  PdfSpec spec;
  spec.pages = 3;
  spec.title = "Relazione è pronta";
  spec.author = "Anna";
  spec.subject = "Prove";
  const std::string path = dir.str("a.pdf");
  write_file(path, docs_test::make_pdf(spec));

  auto info = read_document_info(path);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(std::to_string(info->page_count), pdfinfo_field(path, "Pages"));
  EXPECT_EQ(info->title.value_or("<null>"), pdfinfo_field(path, "Title"));
  EXPECT_EQ(info->author.value_or("<null>"), pdfinfo_field(path, "Author"));
  EXPECT_EQ(info->subject.value_or("<null>"), pdfinfo_field(path, "Subject"));
  EXPECT_EQ(std::to_string(info->file_size) + " bytes", pdfinfo_field(path, "File size"));

  // Field order of the reply.
  EXPECT_EQ(nlohmann::ordered_json(*info).dump(),
            R"({"page_count":3,"title":"Relazione è pronta","author":"Anna","subject":"Prove",)"
            R"("file_size":)" +
                std::to_string(info->file_size) + "}");
}

TEST_F(OpenPdf, EmptyOrMissingEntriesAreNull) {
  QUIVA_REQUIRE_ENGINE();
  PdfSpec spec;
  spec.title = "";
  spec.author = "Bea";
  const std::string path = dir.str("a.pdf");
  write_file(path, docs_test::make_pdf(spec));
  auto info = read_document_info(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, std::nullopt);
  EXPECT_EQ(info->author, "Bea");
  EXPECT_EQ(info->subject, std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json(*info)["title"], nullptr);
}

TEST_F(OpenPdf, UnreadableDocumentsStillAnswer) {
  const std::string text = dir.str("notes.pdf");
  write_file(text, "just some text, not a PDF\n");

  // Needs a user password: neither engine nor object library can read it without one.
  const std::string plain = dir.str("plain.pdf");
  PdfSpec spec;
  spec.pages = 2;
  spec.title = "Segreto";
  write_file(plain, docs_test::make_pdf(spec));
  const std::string locked = dir.str("locked.pdf");
  ASSERT_TRUE(encrypt_document(plain, "u", "o", locked));

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {{"text file named .pdf", text}, {"password needed", locked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = read_document_info(c.path);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->page_count, 0u);
    EXPECT_EQ(info->title, std::nullopt);
    EXPECT_EQ(info->author, std::nullopt);
    EXPECT_EQ(info->subject, std::nullopt);
    EXPECT_EQ(info->file_size, std::filesystem::file_size(c.path));
  }
}

TEST_F(OpenPdf, MissingFileIsFileNotFoundWithCanonicalPath) {
  // A "." component is dropped by the path policy: the message is the canonical form.
  auto info = read_document_info(dir.path().string() + "/./nope.pdf");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), "file_not_found");
  EXPECT_EQ(info.error().code(), "file_not_found");
  EXPECT_EQ(info.error().message(), dir.str("nope.pdf"));
}

TEST_F(OpenPdf, PathRefusalComesFirst) {
  auto info = read_document_info("/tmp/../etc/passwd.pdf");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), "pdf");
  EXPECT_EQ(info.error().message(), "Path non valido: contiene segmenti '..'");
}

// ---- get_bookmarks --------------------------------------------------------------------------

TEST_F(GetBookmarks, ThreeLevelsInDocumentOrder) {
  PdfSpec spec;
  spec.pages = 4;
  spec.outline = {
      OutlineItem{"Capitolo 1",
                  0,
                  false,
                  {OutlineItem{"Sezione 1.1", 1, false, {OutlineItem{"Punto 1.1.1", 2, false, {}}}},
                   OutlineItem{"Sezione 1.2", 3, false, {}}}},
      OutlineItem{std::nullopt, 1, false, {}},  // no title
      // A /GoTo action: the engine's FPDFBookmark_GetDest reads the action's destination.
      OutlineItem{"Via azione", 2, true, {OutlineItem{"Figlio", 3, false, {}}}},
      OutlineItem{"Senza meta", std::nullopt, false, {}},
  };
  const std::string path = dir.str("o.pdf");
  write_file(path, docs_test::make_pdf(spec));

  auto marks = get_bookmarks(path);
  ASSERT_TRUE(marks) << marks.error().message();
  const auto json = nlohmann::ordered_json(*marks);
  const auto expected = nlohmann::ordered_json::parse(R"([
    {"title":"Capitolo 1","page_index":0,"level":0,"children":[
      {"title":"Sezione 1.1","page_index":1,"level":1,"children":[
        {"title":"Punto 1.1.1","page_index":2,"level":2,"children":[]}]},
      {"title":"Sezione 1.2","page_index":3,"level":1,"children":[]}]},
    {"title":"","page_index":1,"level":0,"children":[]},
    {"title":"Via azione","page_index":2,"level":0,"children":[
      {"title":"Figlio","page_index":3,"level":1,"children":[]}]},
    {"title":"Senza meta","page_index":null,"level":0,"children":[]}])");
  EXPECT_EQ(json, expected);

  // mutool lists the same titles in the same order.
  const auto tool = run("mutool show " + quote(path) + " outline");
  if (tool.status == 0) {
    size_t at = 0;
    for (const char* title : {"Capitolo 1", "Sezione 1.1", "Punto 1.1.1", "Sezione 1.2",
                              "Via azione", "Figlio", "Senza meta"}) {
      at = tool.output.find(title, at);
      EXPECT_NE(at, std::string::npos) << title << " in\n" << tool.output;
    }
  }
}

TEST_F(GetBookmarks, NoOutlineGivesEmptyList) {
  const std::string path = dir.str("a.pdf");
  write_file(path, docs_test::make_pdf(PdfSpec{}));
  auto marks = get_bookmarks(path);
  ASSERT_TRUE(marks);
  EXPECT_TRUE(marks->empty());
}

TEST_F(GetBookmarks, CyclicOutlineEnds) {
  PdfSpec spec;
  spec.pages = 2;
  spec.outline = {OutlineItem{"A", 0, false, {OutlineItem{"B", 1, false, {}}}},
                  OutlineItem{"C", 1, false, {}}};
  struct Case {
    const char* name;
    void (*edit)(QPDF&);
  } cases[] = {
      // B's first child is A again: A > B > A > B ...
      {"child loops to an ancestor",
       [](QPDF& pdf) {
         auto a = pdf.getRoot().getKey("/Outlines").getKey("/First");
         auto b = a.getKey("/First");
         b.replaceKey("/First", a);
         b.replaceKey("/Last", a);
       }},
      // C's next sibling is A: A, C, A, C ...
      {"sibling chain loops",
       [](QPDF& pdf) {
         auto outlines = pdf.getRoot().getKey("/Outlines");
         outlines.getKey("/Last").replaceKey("/Next", outlines.getKey("/First"));
       }},
      {"item is its own child",
       [](QPDF& pdf) {
         auto c = pdf.getRoot().getKey("/Outlines").getKey("/Last");
         c.replaceKey("/First", c);
         c.replaceKey("/Last", c);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.str(std::string(c.name) + ".pdf");
    write_file(path, docs_test::make_pdf(spec, c.edit));
    auto marks = get_bookmarks(path);  // must return at all
    ASSERT_TRUE(marks) << marks.error().message();
    // Each item is listed once; the link that leads back is dropped.
    EXPECT_EQ(nlohmann::ordered_json(*marks).dump(),
              R"([{"title":"A","page_index":0,"level":0,"children":[)"
              R"({"title":"B","page_index":1,"level":1,"children":[]}]},)"
              R"({"title":"C","page_index":1,"level":0,"children":[]}])");
    // Depth is bounded whatever the engine's handles look like.
    std::function<std::uint32_t(const std::vector<Bookmark>&)> depth =
        [&](const std::vector<Bookmark>& items) {
          std::uint32_t d = 0;
          for (const auto& b : items) d = std::max(d, 1 + depth(b.children));
          return d;
        };
    EXPECT_LE(depth(*marks), kMaxBookmarkDepth);
  }
}

TEST_F(GetBookmarks, AbsurdDepthIsCut) {
  PdfSpec spec;
  OutlineItem root{"L0", 0, false, {}};
  OutlineItem* at = &root;
  for (int level = 1; level < 200; ++level) {
    at->children.push_back(OutlineItem{"L" + std::to_string(level), 0, false, {}});
    at = &at->children.back();
  }
  spec.outline = {root};
  const std::string path = dir.str("deep.pdf");
  write_file(path, docs_test::make_pdf(spec));

  auto marks = get_bookmarks(path);
  ASSERT_TRUE(marks) << marks.error().message();
  std::uint32_t depth = 0;
  for (const std::vector<Bookmark>* level = &*marks; !level->empty();
       level = &level->front().children) {
    EXPECT_EQ(level->front().level, depth);
    EXPECT_EQ(level->front().title, "L" + std::to_string(depth));
    ++depth;
  }
  EXPECT_EQ(depth, kMaxBookmarkDepth);
}

TEST_F(GetBookmarks, UnreadableDocumentIsPdfError) {
  const std::string text = dir.str("t.pdf");
  write_file(text, "not a pdf");
  const std::string plain = dir.str("plain.pdf");
  write_file(plain, docs_test::make_pdf(PdfSpec{}));
  const std::string locked = dir.str("locked.pdf");
  ASSERT_TRUE(encrypt_document(plain, "u", "", locked));

  for (const auto& path : {text, locked, dir.str("missing.pdf")}) {
    SCOPED_TRACE(path);
    auto marks = get_bookmarks(path);
    ASSERT_FALSE(marks);
    EXPECT_EQ(marks.error().kind(), "pdf");
    EXPECT_EQ(marks.error().code(), "pdf");
    EXPECT_FALSE(marks.error().message().empty());
    EXPECT_THAT(marks.error().message(), ::testing::Not(StartsWith("PDF load error")));
  }
}

// ---- compress_pdf ---------------------------------------------------------------------------

// Bytes that zlib level 9 shrinks by exactly `saving` bytes: an incompressible random head
// and a run of "z" whose length moves the saving about one byte per step.
std::optional<std::string> data_saving_exactly(long saving) {
  std::mt19937 rng(7);
  for (size_t head : {64, 100, 150, 233}) {
    std::string random(head, '\0');
    for (char& ch : random) ch = static_cast<char>(rng());
    for (size_t tail = 0; tail <= 400; ++tail) {
      std::string data = random + std::string(tail, 'z');
      uLongf len = compressBound(data.size());
      std::string out(len, '\0');
      compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
      if (static_cast<long>(data.size()) - static_cast<long>(len) == saving) return data;
    }
  }
  return std::nullopt;
}

TEST_F(CompressPdf, NineteenByteRule) {
  struct Case {
    long saving;
    bool compressed;
  } cases[] = {{19, false}, {20, true}, {5, false}, {150, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saving);
    auto data = data_saving_exactly(c.saving);
    ASSERT_TRUE(data) << "no sample found";
    auto packed = flate_if_smaller(*data);
    EXPECT_EQ(packed.has_value(), c.compressed);
    if (packed) {
      // A zlib stream that inflates back to the input.
      std::string back(data->size(), '\0');
      uLongf len = back.size();
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len,
                           reinterpret_cast<const Bytef*>(packed->data()), packed->size()),
                Z_OK);
      EXPECT_EQ(back, *data);
    }
  }
}

// A document with an unfiltered compressible page stream, an already-Flate stream and a
// DCTDecode stream; returns the bytes of the last two as written.
std::string mixed_streams_pdf(const ScratchDir& dir, std::string* flate_raw, std::string* dct_raw) {
  // A real JPEG, so that qpdf --check can decode it.
  write_file(dir.str("jpeg-src.pdf"), docs_test::square_pdf("1.4"));
  run("pdftoppm -jpeg -r 10 -singlefile " + quote(dir.str("jpeg-src.pdf")) + " " +
      quote(dir.str("jpeg")));
  *dct_raw = read_file(dir.str("jpeg.jpg"));
  std::filesystem::remove(dir.str("jpeg-src.pdf"));
  std::filesystem::remove(dir.str("jpeg.jpg"));
  PdfSpec spec;
  spec.pages = 2;
  // Long, compressible content so that the Flate rule applies.
  for (int i = 0; i < 200; ++i) spec.extra_content += "0 0 1 rg 10 10 20 20 re f\n";
  return docs_test::make_pdf(spec, [&](QPDF& pdf) {
    auto flate = QPDFObjectHandle::newStream(&pdf, std::string(500, 'a'));
    // Stored raw as given, with a /Filter: compress_pdf must leave it alone (level 1, so that
    // a recompression at level 9 would show).
    const std::string plain(500, 'a');
    uLongf len = compressBound(plain.size());
    flate_raw->assign(len, '\0');
    compress2(reinterpret_cast<Bytef*>(flate_raw->data()), &len,
              reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 1);
    flate_raw->resize(len);
    flate.replaceStreamData(*flate_raw, QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());
    auto dct = QPDFObjectHandle::newStream(&pdf, "");
    dct.replaceStreamData(*dct_raw, QPDFObjectHandle::newName("/DCTDecode"),
                          QPDFObjectHandle::newNull());
    pdf.getRoot().replaceKey("/QuivaFlate", flate);
    pdf.getRoot().replaceKey("/QuivaDct", dct);
  });
}

TEST_F(CompressPdf, CompressesOnlyUnfilteredStreams) {
  std::string flate_raw, dct_raw;
  const std::string in = dir.str("in.pdf");
  write_file(in, mixed_streams_pdf(dir, &flate_raw, &dct_raw));
  const std::string out = dir.str("out.pdf");
  const auto in_size = std::filesystem::file_size(in);

  auto saved = compress_document(in, out);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, in_size - std::filesystem::file_size(out));
  EXPECT_GT(*saved, 0u);
  EXPECT_QPDF_CHECK_PASSES(out);

  auto loaded = qpdf_load_file(out);
  ASSERT_TRUE(loaded);
  QPDF& pdf = **loaded;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    auto contents = page.getKey("/Contents");
    EXPECT_TRUE(contents.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  }
  auto raw = [](QPDFObjectHandle s) {
    auto b = QPDFObjectHandle(s).getRawStreamData();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  };
  EXPECT_EQ(raw(pdf.getRoot().getKey("/QuivaFlate")), flate_raw);
  ASSERT_GT(dct_raw.size(), 100u);
  EXPECT_EQ(raw(pdf.getRoot().getKey("/QuivaDct")), dct_raw);
  // Text still reads the same.
  EXPECT_THAT(run("pdftotext -f 2 -l 2 " + quote(out) + " -").output, HasSubstr("Page 2"));
}

// Streams are compressed side by side on several threads and one zlib state is reused per
// thread: each of many streams of different sizes and contents must come back as it was, with
// the one beside it left raw when Flate saves too little.
TEST_F(CompressPdf, ManyStreamsEachInflateBackToTheirOwnContent) {
  std::vector<std::string> contents;
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    // Compressible text of growing length, and every tenth stream incompressible noise.
    std::string data;
    if (i % 10 == 9) {
      data.resize(200 + static_cast<std::size_t>(i));
      for (char& ch : data) ch = static_cast<char>(rng());
    } else {
      for (int k = 0; k < i + 10; ++k)
        data += "stream " + std::to_string(i) + " line " + std::to_string(k) + "\n";
    }
    contents.push_back(std::move(data));
  }
  const std::string in = dir.str("many.pdf");
  PdfSpec spec;
  spec.uncompressed = true;
  write_file(in, docs_test::make_pdf(spec, [&](QPDF& pdf) {
               auto list = QPDFObjectHandle::newArray();
               for (const std::string& c : contents)
                 list.appendItem(QPDFObjectHandle::newStream(&pdf, c));
               pdf.getRoot().replaceKey("/QuivaStreams", list);
             }));
  const std::string out = dir.str("out.pdf");
  auto saved = compress_document(in, out);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_GT(*saved, 0u);
  EXPECT_QPDF_CHECK_PASSES(out);

  auto loaded = qpdf_load_file(out);
  ASSERT_TRUE(loaded);
  QPDFObjectHandle list = (*loaded)->getRoot().getKey("/QuivaStreams");
  ASSERT_EQ(list.getArrayNItems(), static_cast<int>(contents.size()));
  for (int i = 0; i < list.getArrayNItems(); ++i) {
    SCOPED_TRACE(i);
    QPDFObjectHandle stream = list.getArrayItem(i);
    const bool noise = i % 10 == 9;
    EXPECT_EQ(stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"), !noise);
    auto data = stream.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
              contents[static_cast<std::size_t>(i)]);
  }
}

TEST_F(CompressPdf, InPlaceReportsSavingAgainstOldSize) {
  std::string a, b;
  const std::string path = dir.str("doc.pdf");
  write_file(path, mixed_streams_pdf(dir, &a, &b));
  const auto before = std::filesystem::file_size(path);
  ::chmod(path.c_str(), 0640);

  auto saved = compress_document(path, path);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, before - std::filesystem::file_size(path));
  EXPECT_QPDF_CHECK_PASSES(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A second run finds nothing left to compress: nothing saved, no error.
  auto again = compress_document(path, path);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
}

TEST_F(CompressPdf, Failures) {
  const std::string bad = dir.str("bad.pdf");
  write_file(bad, "%PDF-1.4\ngarbage without objects\n");
  const std::string good = dir.str("good.pdf");
  write_file(good, docs_test::make_pdf(PdfSpec{}));
  std::filesystem::create_directory(dir.str("folder.pdf"));

  struct Case {
    const char* name;
    std::string in, out, message_start;
  } cases[] = {
      {"unparsable input", bad, dir.str("o1.pdf"), ""},
      {"missing input", dir.str("none.pdf"), dir.str("o2.pdf"), ""},
      {"output is a folder", good, dir.str("folder.pdf"), "Salvataggio fallito: "},
      {"output folder missing", good, dir.str("no/o.pdf"), "Directory di destinazione non esiste"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = read_file(c.in);
    auto r = compress_document(c.in, c.out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().code(), "pdf");
    EXPECT_THAT(r.error().message(), StartsWith(c.message_start));
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(read_file(c.in), before);
  }
}

TEST_F(CompressPdf, DamagedInPlaceLeavesFileWhole) {
  const std::string path = dir.str("bad.pdf");
  const std::string bytes = "%PDF-1.7\nthis is not a document\n";
  write_file(path, bytes);
  ASSERT_FALSE(compress_document(path, path));
  EXPECT_EQ(read_file(path), bytes);
}

// ---- copy_file ------------------------------------------------------------------------------

TEST_F(CopyFile, ReplacesTargetKeepsItsModeAndAnswersCanonicalPath) {
  const std::string src = dir.str("src.pdf");
  write_file(src, "source bytes");
  const std::string dst = dir.str("dst.pdf");
  write_file(dst, "old target, longer than the source");
  ::chmod(dst.c_str(), 0604);

  auto r = copy_file(src, dir.path().string() + "//./dst.pdf");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, dst);
  EXPECT_EQ(read_file(dst), "source bytes");
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(CopyFile, OntoItselfKeepsTheContent) {
  const std::string path = dir.str("same.pdf");
  std::string big(3 << 20, 'q');  // more than one copy buffer
  write_file(path, big);
  auto r = copy_file(path, path);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(read_file(path), big);
}

TEST_F(CopyFile, Failures) {
  const std::string src = dir.str("src.pdf");
  write_file(src, "x");
  std::filesystem::create_directory(dir.str("folder"));
  std::filesystem::create_directory(dir.str("adir.pdf"));
  ASSERT_EQ(::mkfifo(dir.str("pipe.pdf").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string in, out, message;
  } cases[] = {
      // Refused at once: a FIFO without a writer must not hold a worker.
      {"source is a FIFO", dir.str("pipe.pdf"), dir.str("o.pdf"), "Copia file fallita: "},
      {"missing source", dir.str("none.pdf"), dir.str("o.pdf"), "Copia file fallita: "},
      {"source is a folder", dir.str("folder"), dir.str("o.pdf"), "Copia file fallita: "},
      {"target is a folder", src, dir.str("adir.pdf"), "Copia file fallita: "},
      {"empty target", src, "  ", "Path non valido: vuoto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = copy_file(c.in, c.out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_THAT(r.error().message(), StartsWith(c.message));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.str("o.pdf")));
}

// Every cause carries the system's text in the one format, whichever step failed.
TEST_F(CopyFile, CausesUseTheSystemErrorFormat) {
  std::filesystem::create_directory(dir.str("folder"));
  struct Case {
    const char* name;
    std::string in;
    std::string message;
  } cases[] = {
      {"missing source", dir.str("none.pdf"),
       "Copia file fallita: No such file or directory (os error 2)"},
      {"source is a folder", dir.str("folder"),
       "Copia file fallita: Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = copy_file(c.in, dir.str("o.pdf"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// ---- create_blank_pdf -----------------------------------------------------------------------

TEST_F(CreateBlankPdf, OneA4PageWithTitle) {
  struct Case {
    const char* name;
    std::string title;
  } cases[] = {{"titled", "Nuovo documento è qui"}, {"empty title", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.str(std::string(c.name) + ".pdf");
    auto r = create_blank_pdf(path, c.title);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, path);
    EXPECT_QPDF_CHECK_PASSES(path);
    EXPECT_EQ(pdfinfo_field(path, "Pages"), "1");
    EXPECT_EQ(pdfinfo_field(path, "Page size"), "595.276 x 841.89 pts (A4)");
    if (!c.title.empty()) EXPECT_EQ(pdfinfo_field(path, "Title"), c.title);

    auto loaded = qpdf_load_file(path);
    ASSERT_TRUE(loaded);
    auto page = (*loaded)->getAllPages().at(0);
    for (const char* box : {"/MediaBox", "/CropBox", "/TrimBox"}) {
      SCOPED_TRACE(box);
      auto b = page.getKey(box);
      ASSERT_TRUE(b.isArray());
      // Not 595 x 842: the 32-bit values of 210 x 297 mm.
      EXPECT_FLOAT_EQ(static_cast<float>(b.getArrayItem(2).getNumericValue()), 595.2756f);
      EXPECT_FLOAT_EQ(static_cast<float>(b.getArrayItem(3).getNumericValue()), 841.8898f);
    }
  }
}

TEST_F(CreateBlankPdf, Failures) {
  std::filesystem::create_directory(dir.str("folder.pdf"));
  auto r = create_blank_pdf(dir.str("folder.pdf"), "t");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_THAT(r.error().message(), StartsWith("Impossibile salvare PDF: "));

  auto refused = create_blank_pdf(dir.str("missing/x.pdf"), "t");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Directory di destinazione non esiste");
}

}  // namespace
}  // namespace quiva
