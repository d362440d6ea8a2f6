// The text commands through the real engine, on PDFs written from text templates at test time
// (standard 14 fonts; a ToUnicode map gives Greek, Cyrillic, ligatures and the characters whose
// lower case has another length). Checked against the poppler tools where they are installed.
#include "pdf/text/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/path_policy.h"
#include "pdf/document/security.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/text_chars.h"
#include "pdf/text/normalize.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Fixture PDFs

// A page of a fixture: its content stream, media box (US Letter unless set) and more entries.
using FixturePage = testing_support::PdfPage;

// Object numbers: 1 catalog, 2 pages, 3..6 fonts F1 Helvetica, F2 Times-Roman, F3 Courier,
// F4 Helvetica with a ToUnicode map (object 7), then per page its page and content objects.
std::string build_pdf(const std::vector<FixturePage>& pages) {
  // F4's codes: A B D O S -> Greek capitals, a d o s -> Greek small (s: final sigma),
  // I -> U+0130, K -> Kelvin sign, f -> fi ligature, l -> fl ligature, k t -> Cyrillic.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /QuivaTest def /CMapType 2 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "14 beginbfchar\n"
      "<41> <0391>\n<42> <0392>\n<44> <0394>\n<4F> <039F>\n<53> <03A3>\n"
      "<61> <03B1>\n<64> <03B4>\n<6F> <03BF>\n<73> <03C2>\n"
      "<49> <0130>\n<4B> <212A>\n<66> <FB01>\n<6C> <FB02>\n<6B> <043A>\n"
      "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  testing_support::PdfDoc doc;
  doc.fonts = {
      {"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
      {"F2", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"},
      {"F3", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"},
      {"F4",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding "
       "/ToUnicode 7 0 R >>"},
  };
  doc.shared_objects = {testing_support::stream_object(cmap)};
  doc.pages = pages;
  return testing_support::build_pdf(doc);
}

// One line of text: font, size, x, y and the string (PDF literal syntax, without parentheses).
std::string text_at(const std::string& font, double size, double x, double y, const std::string& s,
                    const std::string& ops = "") {
  std::ostringstream o;
  o << "BT /" << font << ' ' << size << " Tf " << ops << ' ' << x << ' ' << y << " Td (" << s
    << ") Tj ET\n";
  return o.str();
}

using testing_support::have_tool;
using testing_support::ScratchDir;

// The standard output of a command line.
std::string run(const std::string& command) {
  return testing_support::run_shell(command, {.stderr_to = testing_support::Stderr::kInherited})
      .output;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < text.size();) {
    const text::Utf8Char c = text::decode_utf8_at(text, i);
    if (text::is_white_space(c.cp)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.append(text, i, c.len);
    }
    i += c.len;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// pdftotext writes a heading set with wide character spacing as single letters ("H E L L O"),
// the engine as one word: runs of one-letter words become one word on both sides.
std::vector<std::string> spaced_letters_joined(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    out.push_back(run);
    run.clear();
  };
  for (const std::string& w : in) {
    if (text::char_count(w) == 1) {
      run += w;
    } else {
      flush();
      out.push_back(w);
    }
  }
  flush();
  return out;
}

// ---------------------------------------------------------------------------------------------
// The documents

// Page 0: a heading set with wide character spacing (Tc) and two columns. Page 1: /Rotate 90, text
// near the top of the portrait page. Page 2: a media box far from the origin. Page 3: non-Latin
// text and ligatures. Page 4: no text.
std::string sample_document() {
  std::vector<FixturePage> pages(5);
  pages[0].content = text_at("F1", 20, 72, 740, "HELLO", "8 Tc") + "BT 0 Tc ET\n" +
                     text_at("F2", 11, 72, 700, "Left column first line about cats") +
                     text_at("F2", 11, 72, 686, "left column second line, a cat") +
                     text_at("F2", 11, 320, 700, "Right column words go here") +
                     text_at("F2", 11, 320, 686, "and CAT again in capitals") +
                     text_at("F3", 10, 72, 600, "catalog bobcat cat_1 cat.");
  pages[1].extra = "/Rotate 90";
  pages[1].content = text_at("F1", 12, 72, 760, "Rotated page near the top") +
                     text_at("F1", 12, 72, 100, "Rotated page near the bottom cat");
  pages[2].media_box = "[200 200 812 992]";
  pages[2].content = text_at("F1", 12, 300, 900, "Offset box upper text") +
                     text_at("F1", 12, 600, 250, "Offset box lower right cat");
  pages[3].content = text_at("F4", 14, 72, 700, "ODOS odos") +
                     text_at("F4", 14, 72, 670, "Ista K") + text_at("F4", 14, 72, 640, "fe lo") +
                     text_at("F1", 14, 72, 610, "cat after");
  pages[4].content = "0 0 1 rg 10 10 50 50 re f";
  return build_pdf(pages);
}

class TextEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_pdfium_dir({QUIVA_BIN_DIR});
    dir_ = new ScratchDir();
    doc_ = new std::string(dir_->write("sample.pdf", sample_document()));
  }
  static void TearDownTestSuite() {
    delete doc_;
    delete dir_;
  }
  void SetUp() override {
    if (!fs::exists(std::string(QUIVA_BIN_DIR) + "/libpdfium.so")) {
      GTEST_SKIP() << "libpdfium.so is not built yet in " << QUIVA_BIN_DIR;
    }
  }
  static ScratchDir* dir_;
  static std::string* doc_;
};
ScratchDir* TextEngineTest::dir_ = nullptr;
std::string* TextEngineTest::doc_ = nullptr;

// ---------------------------------------------------------------------------------------------
// Page text

TEST_F(TextEngineTest, PageTextHasTheWordsThatPdftotextFinds) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  for (std::uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    auto mine = extract_page_text(*doc_, p);
    ASSERT_TRUE(mine.has_value()) << mine.error().message();
    const std::string theirs = run("pdftotext -raw -enc UTF-8 -f " + std::to_string(p + 1) +
                                   " -l " + std::to_string(p + 1) + " " + *doc_ + " -");
    std::vector<std::string> a =
        spaced_letters_joined(words(text::normalize_extracted_text(*mine)));
    std::vector<std::string> b =
        spaced_letters_joined(words(text::normalize_extracted_text(theirs)));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "engine text: " << *mine << "\npdftotext: " << theirs;
  }
}

TEST_F(TextEngineTest, PageTextKeepsTextOfRotatedAndOffsetPages) {
  auto rotated = extract_page_text(*doc_, 1);
  ASSERT_TRUE(rotated.has_value());
  EXPECT_NE(rotated->find("near the top"), std::string::npos) << *rotated;
  EXPECT_NE(rotated->find("near the bottom"), std::string::npos) << *rotated;
  auto offset = extract_page_text(*doc_, 2);
  ASSERT_TRUE(offset.has_value());
  EXPECT_NE(offset->find("upper text"), std::string::npos) << *offset;
  EXPECT_NE(offset->find("lower right"), std::string::npos) << *offset;
}

TEST_F(TextEngineTest, PageTextEdgeCases) {
  auto empty = extract_page_text(*doc_, 4);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");

  auto greek = extract_page_text(*doc_, 3);
  ASSERT_TRUE(greek.has_value());
  EXPECT_NE(greek->find("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), std::string::npos) << *greek;

  struct Case {
    const char* name;
    std::uint32_t page;
    const char* message_part;
  };
  const Case cases[] = {
      {"index equal to the page count", 5, "Pagina 6 inesistente: il documento ha 5 pagine"},
      {"index from 2^31 reaches the engine negative", 0x80000000u,
       "Invalid page index 2147483648 (document has 5 pages)"},
      {"largest index", 0xFFFFFFFFu, "Invalid page index 4294967295 (document has 5 pages)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = extract_page_text(*doc_, c.page);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().code(), "pdf");
    EXPECT_EQ(r.error().message(), c.message_part);
  }

  // The engine keeps the cause of a refused document until the next refused one, and page loads
  // set none: after a refused password the same failures still name the page.
  const std::string locked = dir_->str("edge-locked.pdf");
  ASSERT_TRUE(encrypt_document(*doc_, "secret", "", locked));
  ASSERT_NE(extract_page_text(locked, 0).error().message().find("Password"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("after a refused password: ") + c.name);
    auto r = extract_page_text(*doc_, c.page);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message_part);
    auto rects = get_search_rects(*doc_, c.page, "cat", "contains");
    ASSERT_FALSE(rects.has_value());
    EXPECT_EQ(rects.error().message(), c.message_part);
  }
}

TEST_F(TextEngineTest, DocumentsThatCannotBeReadFailWithTheEngineText) {
  const std::string not_pdf = dir_->write("not.pdf", "just some text, no PDF here\n");
  auto r = extract_page_text(not_pdf, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "pdf");
  EXPECT_NE(r.error().message().find("Format"), std::string::npos) << r.error().message();

  if (have_tool("qpdf")) {
    const std::string locked = dir_->str("locked.pdf");
    run("qpdf --encrypt secret secret 256 -- " + *doc_ + " " + locked);
    auto l = search_pdf(locked, "cat", "contains");
    ASSERT_FALSE(l.has_value());
    EXPECT_NE(l.error().message().find("Password"), std::string::npos) << l.error().message();
  }
}

// ---------------------------------------------------------------------------------------------
// Search

int count_hits(const std::vector<SearchHit>& hits, std::uint32_t page) {
  return static_cast<int>(std::count_if(hits.begin(), hits.end(),
                                        [&](const SearchHit& h) { return h.page_index == page; }));
}

TEST_F(TextEngineTest, SearchCountsMatchGrepOverPdftotext) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  auto hits = search_pdf(*doc_, "cat", "contains");
  ASSERT_TRUE(hits.has_value());
  for (std::uint32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::string n = run("pdftotext -enc UTF-8 -f " + std::to_string(p + 1) + " -l " +
                              std::to_string(p + 1) + " " + *doc_ + " - | grep -o -i cat | wc -l");
    EXPECT_EQ(count_hits(*hits, p), std::stoi(n));
  }
  for (const SearchHit& h : *hits) {
    SCOPED_TRACE(h.snippet);
    std::string found = h.snippet.substr(h.match_start, h.match_len);
    std::transform(found.begin(), found.end(), found.begin(), ::tolower);
    EXPECT_EQ(found, "cat");
  }
}

TEST_F(TextEngineTest, SearchModes) {
  struct Case {
    const char* name;
    const char* query;
    const char* mode;
    std::vector<int> per_page;  // hits on pages 0..3
  };
  const Case cases[] = {
      {"whole word", "cat", "whole-word", {3, 1, 1, 1}},
      {"regex is case-sensitive", "CAT", "regex", {1, 0, 0, 0}},
      {"regex with unicode class", "\\bcat\\w*", "regex", {5, 1, 1, 1}},
      {"plain finds Greek capitals in lower case",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
       "contains",
       {0, 0, 0, 2}},
      {"invalid regex", "(", "regex", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hits = search_pdf(*doc_, c.query, c.mode);
    ASSERT_TRUE(hits.has_value()) << hits.error().message();
    for (std::uint32_t p = 0; p < 4; ++p) EXPECT_EQ(count_hits(*hits, p), c.per_page[p]) << p;
  }
}

TEST_F(TextEngineTest, SearchOffsetsAfterCharactersThatChangeLength) {
  // Page 3 holds "İsta K" before "cat after": İ lower-cases to three bytes, the Kelvin sign
  // to one. The reported hit must still frame "cat" in the snippet.
  auto hits = search_pdf(*doc_, "cat after", "contains");
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), 1u);
  const SearchHit& h = (*hits)[0];
  EXPECT_EQ(h.page_index, 3u);
  EXPECT_EQ(h.snippet.substr(h.match_start, h.match_len), "cat after");
  EXPECT_NE(h.snippet.find("\xC4\xB0"), std::string::npos) << h.snippet;

  auto kelvin = search_pdf(*doc_, "k", "whole-word");
  ASSERT_TRUE(kelvin.has_value());
  ASSERT_EQ(kelvin->size(), 1u);
  EXPECT_EQ((*kelvin)[0].snippet.substr((*kelvin)[0].match_start, (*kelvin)[0].match_len),
            "\xE2\x84\xAA");
}

TEST_F(TextEngineTest, SearchStopsAtTwoHundredHits) {
  // 150 hits on page 0, 100 on page 1, some on page 2: the first 200 are kept.
  std::vector<FixturePage> pages(3);
  for (int i = 0; i < 15; ++i)
    pages[0].content += text_at("F1", 10, 40, 750 - 14 * i, "zq zq zq zq zq zq zq zq zq zq");
  for (int i = 0; i < 10; ++i)
    pages[1].content += text_at("F1", 10, 40, 750 - 14 * i, "zq zq zq zq zq zq zq zq zq zq");
  pages[2].content = text_at("F1", 10, 40, 750, "zq");
  const std::string many = dir_->write("many.pdf", build_pdf(pages));
  auto hits = search_pdf(many, "zq", "contains");
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), 200u);
  EXPECT_EQ(count_hits(*hits, 0), 150);
  EXPECT_EQ(count_hits(*hits, 1), 50);
}

TEST_F(TextEngineTest, PathologicalPatternDoesNotHang) {
  const auto start = std::chrono::steady_clock::now();
  auto hits = search_pdf(*doc_, "(a*)*(b|c)*$x", "regex");
  ASSERT_TRUE(hits.has_value());
  EXPECT_TRUE(hits->empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TextEngineTest, PatternThatDoesNotCompileGivesNoHits) {
  for (const char* bad : {"(", "a)", "[x", "\\", "x\\C"}) {
    SCOPED_TRACE(bad);
    auto hits = search_pdf(*doc_, bad, "regex");
    ASSERT_TRUE(hits.has_value()) << hits.error().message();
    EXPECT_TRUE(hits->empty());
    auto rects = get_search_rects(*doc_, 0, bad, "regex");
    ASSERT_TRUE(rects.has_value()) << rects.error().message();
    EXPECT_TRUE(rects->empty());
  }
  // The document is still opened first: a file that cannot be read is an error all the same.
  auto missing = search_pdf(dir_->str("absent.pdf"), "(", "regex");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), "pdf");
  EXPECT_NE(missing.error().message().find("absent.pdf"), std::string::npos)
      << missing.error().message();
}

TEST_F(TextEngineTest, RegexBoundariesOverPages) {
  // Of the "cat"s on page 0 only the one of "bobcat" sits inside a word; with the case
  // ignored, \b around the word finds what whole-word search finds, page by page.
  auto inner = search_pdf(*doc_, "\\Bcat", "regex");
  ASSERT_TRUE(inner.has_value());
  ASSERT_EQ(inner->size(), 1u);
  const SearchHit& h = (*inner)[0];
  ASSERT_GE(h.match_start, 3u);
  EXPECT_EQ(h.snippet.substr(h.match_start - 3, 6), "bobcat");

  auto bounded = search_pdf(*doc_, "(?i)\\bcat\\b", "regex");
  auto words = search_pdf(*doc_, "cat", "whole-word");
  ASSERT_TRUE(bounded.has_value() && words.has_value());
  for (std::uint32_t p = 0; p < 4; ++p) EXPECT_EQ(count_hits(*bounded, p), count_hits(*words, p));
}

// The engine lock is let go between the pages of a search: while one page's text is searched
// another thread reads a page through the engine, and a fault of the engine in between (which
// discards every handle it gave out) does not lose the later pages.
TEST_F(TextEngineTest, OtherEngineCallsRunBetweenSearchedPages) {
  std::vector<FixturePage> pages(3);
  pages[0].content = text_at("F1", 12, 72, 700, "first page");
  pages[1].content = text_at("F1", 12, 72, 700, "second page");
  pages[2].content = text_at("F1", 12, 72, 700, "third page");
  const std::string pdf = dir_->write("three.pdf", build_pdf(pages));
  auto canonical = check_read_path(pdf);
  ASSERT_TRUE(canonical.has_value());

  std::vector<std::string> seen;
  auto visited =
      visit_page_texts(*canonical, [&](std::uint32_t p, const std::string& text) -> bool {
        seen.push_back(text);
        if (p == 0) {
          // Run on a thread of its own: with the lock still held here it would wait for good, so
          // the wait is bounded and the thread left to finish on its own.
          auto done = std::make_shared<std::promise<Result<std::string>>>();
          std::future<Result<std::string>> result = done->get_future();
          std::thread([done, pdf] { done->set_value(extract_page_text(pdf, 2)); }).detach();
          const bool ready = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
          EXPECT_TRUE(ready) << "another engine call waited for the search";
          if (ready) {
            const Result<std::string> other = result.get();
            EXPECT_TRUE(other.has_value() && other->find("third page") != std::string::npos);
          }
        }
        if (p == 1) {
          // A call that makes the engine read unmapped memory: the engine is replaced.
          auto guard = lock_pdfium();
          EXPECT_TRUE(guard.has_value());
          if (!guard) return true;
          auto other = open_document(guard->api(), *canonical);
          EXPECT_TRUE(other.has_value());
          if (!other) return true;
          const auto live = reinterpret_cast<std::uintptr_t>(other->get());
          const auto forged = reinterpret_cast<FPDF_DOCUMENT>((live & ~std::uintptr_t{0xffffffff}) |
                                                              std::uintptr_t{0xfffffff0});
          EXPECT_EQ(guard->api().FPDF_GetPageCount(forged), 0);
          EXPECT_EQ(guard->api().FPDF_GetPageCount(other->get()), 0);  // its handles are gone
        }
        return true;
      });
  ASSERT_TRUE(visited.has_value()) << visited.error().message();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0].find("first page"), std::string::npos) << seen[0];
  EXPECT_NE(seen[2].find("third page"), std::string::npos) << seen[2];

  // A visit that stops early reads no further page.
  int calls = 0;
  ASSERT_TRUE(visit_page_texts(*canonical, [&](std::uint32_t, const std::string&) {
                return ++calls < 2;
              }).has_value());
  EXPECT_EQ(calls, 2);
}

// ---------------------------------------------------------------------------------------------
// Hit rectangles

struct Box {
  double x_min, y_min, x_max, y_max;
};

// pdftotext -bbox word boxes of a page (top-left origin, y down), by word.
std::multimap<std::string, Box> bbox_words(const std::string& pdf, int page) {
  std::multimap<std::string, Box> out;
  const std::string html = run("pdftotext -bbox -enc UTF-8 -f " + std::to_string(page + 1) +
                               " -l " + std::to_string(page + 1) + " " + pdf + " -");
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    out.emplace(m[5].str(),
                Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return out;
}

TEST_F(TextEngineTest, SearchRectsLieOnPdftotextWordBoxes) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::multimap<std::string, Box> boxes = bbox_words(*doc_, 0);
  for (const std::string word : {"column", "Right", "capitals", "catalog"}) {
    SCOPED_TRACE(word);
    auto rects = get_search_rects(*doc_, 0, word, "whole-word");
    ASSERT_TRUE(rects.has_value());
    const auto range = boxes.equal_range(word);
    ASSERT_EQ(rects->size(), static_cast<std::size_t>(std::distance(range.first, range.second)));
    for (const TextRect& r : *rects) {
      EXPECT_LE(r.bottom, r.top);
      // The nearest word box of the same word, horizontally within 1 pt; vertically the glyph
      // box lies inside the line box (poppler's boxes run from descent to ascent).
      bool matched = false;
      for (auto it = range.first; it != range.second; ++it) {
        const Box& b = it->second;
        const double top = 792 - b.y_min, bottom = 792 - b.y_max;
        if (std::abs(r.left - b.x_min) <= 1.0 && std::abs(r.right - b.x_max) <= 1.0 &&
            r.top <= top + 1.0 && r.bottom >= bottom - 1.0) {
          matched = true;
        }
      }
      EXPECT_TRUE(matched) << r.left << ' ' << r.bottom << ' ' << r.right << ' ' << r.top;
    }
  }
}

TEST_F(TextEngineTest, SearchRectsModes) {
  struct Case {
    const char* name;
    std::uint32_t page;
    const char* query;
    const char* mode;
    std::size_t count;
  };
  const Case cases[] = {
      {"plain, case-insensitive", 0, "cat", "contains", 7},
      {"whole word", 0, "cat", "whole-word", 3},
      {"regex is case-sensitive", 0, "CAT", "regex", 1},
      {"empty regex matches give no rectangles", 0, "x*", "regex", 0},
      {"white space only", 0, "   ", "contains", 0},
      {"Greek, any case", 3, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "contains", 2},
      {"page without text", 4, "cat", "contains", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rects = get_search_rects(*doc_, c.page, c.query, c.mode);
    ASSERT_TRUE(rects.has_value()) << rects.error().message();
    EXPECT_EQ(rects->size(), c.count);
  }
  auto past = get_search_rects(*doc_, 5, "cat", "contains");
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), "Pagina 6 inesistente: il documento ha 5 pagine");
}

TEST_F(TextEngineTest, SearchRectOfAMatchAcrossLinesSpansBoth) {
  auto rects = get_search_rects(*doc_, 0, "cats\\s+left", "regex");
  ASSERT_TRUE(rects.has_value());
  ASSERT_EQ(rects->size(), 1u);
  EXPECT_LT((*rects)[0].bottom, 690.0f);
  EXPECT_GT((*rects)[0].top, 700.0f);
}

// ---------------------------------------------------------------------------------------------
// Text blocks

TEST_F(TextEngineTest, TextBlocksOfTwoColumnsAndAHeading) {
  auto blocks = get_text_blocks(*doc_, 0);
  ASSERT_TRUE(blocks.has_value()) << blocks.error().message();
  std::vector<std::string> texts;
  for (const TextBlock& b : *blocks) texts.push_back(b.text);
  // Only the last paragraph is ever extended: with the two columns read line by line, each
  // line of a column stays a block of its own.
  const std::vector<std::string> expected = {
      "HELLO",
      "Left column first line about cats",
      "Right column words go here",
      "left column second line, a cat",
      "and CAT again in capitals",
      "catalog bobcat cat_1 cat.",
  };
  EXPECT_EQ(texts, expected);
  for (const TextBlock& b : *blocks) {
    SCOPED_TRACE(b.text);
    EXPECT_EQ(b.color, "#000000");
    EXPECT_EQ(b.bg_color, "#ffffff");
    EXPECT_GE(b.font_size, 4.0f);
    EXPECT_EQ(b.display_x, b.x);
  }
}

// The blocks as one text: every field and every rectangle.
// The given files, then the corpus's PDFs in name order.
std::vector<std::string> with_corpus(std::vector<std::string> files) {
  const std::size_t given = files.size();
  for (const auto& entry :
       fs::directory_iterator(std::string(QUIVA_SOURCE_DIR) + "/tests/corpus/qpdf")) {
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  }
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(given), files.end());
  return files;
}

std::string blocks_dump(const std::vector<TextBlockWithRects>& blocks) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const TextBlockWithRects& b : blocks) {
    nlohmann::ordered_json rects = nlohmann::ordered_json::array();
    for (const text::TextRectF& r : b.rects) rects.push_back({r.left, r.bottom, r.right, r.top});
    out.push_back({{"block", b.block}, {"rects", rects}});
  }
  return out.dump();
}

// Calls `visit(file, index, page)` on the first pages (at most five) of each file that opens; a
// fatal failure in one stops the walk.
template <typename Visit>
void each_first_page(const PdfiumApi& api, const std::vector<std::string>& files, Visit visit) {
  for (const std::string& file : files) {
    auto doc = open_document(api, file);
    if (!doc) continue;
    const int count = std::min(api.FPDF_GetPageCount(doc->get()), 5);
    for (int p = 0; p < count; ++p) {
      PagePtr page = load_page(api, *doc, p);
      if (!page) continue;
      visit(file, p, page);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The text of each rectangle read from the characters in one pass gives the same blocks as
// the engine's read of each rectangle, on this file's pages and the first pages of every file
// of the corpus (odd fonts, encodings, rotations, broken files).
TEST_F(TextEngineTest, TextBlocksReadFromTheCharactersAreTheEnginesOwn) {
  std::vector<std::string> files = with_corpus({*doc_});
  auto guard = lock_pdfium();
  ASSERT_TRUE(guard.has_value());
  const PdfiumApi& api = guard->api();
  int pages_compared = 0, blocks_compared = 0;
  each_first_page(api, files, [&](const std::string& file, int p, PagePtr& page) {
    auto fast = build_text_blocks(api, page.get(), RectText::FromCharacters);
    auto engine = build_text_blocks(api, page.get(), RectText::FromEngine);
    ASSERT_EQ(fast.has_value(), engine.has_value()) << file << " page " << p;
    if (!fast) return;
    ASSERT_EQ(blocks_dump(*fast), blocks_dump(*engine)) << file << " page " << p;
    ++pages_compared;
    blocks_compared += static_cast<int>(fast->size());
  });
  // The corpus is read, not skipped: hundreds of its pages have text.
  EXPECT_GT(pages_compared, 500);
  EXPECT_GT(blocks_compared, 1000);
}

// A page in forty fonts of long names: their names take more than the first buffer for them.
std::string many_fonts_document() {
  testing_support::PdfDoc doc;
  doc.fonts.clear();
  std::string content;
  for (int f = 0; f < 40; ++f) {
    const std::string name = "Font" + std::to_string(f) + std::string(180, 'x');
    doc.fonts.push_back({"F" + std::to_string(f), "<< /Type /Font /Subtype /Type1 /BaseFont /" +
                                                      name + " /Encoding /WinAnsiEncoding >>"});
    content += text_at("F" + std::to_string(f), 8 + f % 5, 40 + (f % 4) * 140, 740 - (f / 4) * 30,
                       "word" + std::to_string(f) + " in font");
  }
  doc.pages.resize(1);
  doc.pages[0].content = content + "BT /F1 9 Tf 1 0 0 rg 3 Tr 72 100 Td (red invisible) Tj ET\n";
  return testing_support::build_pdf(doc);
}

// Everything the characters of a page read as, field by field (a font name as its text).
std::string chars_dump(const TextPageChars& read) {
  std::ostringstream o;
  o.precision(17);
  for (const FPDF_CHARINFO& c : read.chars) {
    o << c.unicode << ' ' << c.flags << ' ' << c.left << ' ' << c.right << ' ' << c.bottom << ' '
      << c.top << ' ' << c.origin_x << ' ' << c.origin_y << ' ' << c.font_size << ' ' << c.matrix.a
      << ' ' << c.matrix.b << ' ' << c.matrix.c << ' ' << c.matrix.d << ' ' << c.matrix.e << ' '
      << c.matrix.f << ' ' << c.fill_r << ' ' << c.fill_g << ' ' << c.fill_b << ' ' << c.fill_a
      << ' ' << c.font_flags << " [" << read.font_name(c) << "] " << c.font_name_length << '\n';
  }
  return o.str();
}

// The engine's one call for all the characters of a page reads what the calls for each
// character read, and the blocks come out the same either way, on the corpus and on a page
// whose font names need more room than the first reads give them.
TEST_F(TextEngineTest, TextBlocksAreTheSameWithAndWithoutTheBatchRead) {
  const std::string fonts = dir_->write("fonts.pdf", many_fonts_document());
  std::vector<std::string> files = with_corpus({*doc_, fonts});
  auto guard = lock_pdfium();
  ASSERT_TRUE(guard.has_value());
  const PdfiumApi& api = guard->api();
  ASSERT_NE(api.FPDFText_GetCharInfoBatch, nullptr);
  PdfiumApi one_by_one = api;
  one_by_one.FPDFText_GetCharInfoBatch = nullptr;
  int pages_compared = 0;
  std::size_t chars_compared = 0, most_name_bytes = 0;
  each_first_page(api, files, [&](const std::string& file, int p, PagePtr& page) {
    TextPagePtr tp = load_text_page(api, page);
    if (!tp) return;
    const int n = api.FPDFText_CountChars(tp.get());
    auto batch = read_text_page_chars(api, tp.get(), n);
    ASSERT_TRUE(batch.has_value()) << file << " page " << p;
    const TextPageChars single = read_text_page_chars_one_by_one(api, tp.get(), n);
    ASSERT_EQ(batch->chars.size(), static_cast<std::size_t>(std::max(n, 0)));
    ASSERT_EQ(chars_dump(*batch), chars_dump(single)) << file << " page " << p;
    chars_compared += batch->chars.size();
    most_name_bytes = std::max(most_name_bytes, batch->names.size());

    auto with = build_text_blocks(api, page.get());
    auto without = build_text_blocks(one_by_one, page.get());
    ASSERT_EQ(with.has_value(), without.has_value()) << file << " page " << p;
    if (with) ASSERT_EQ(blocks_dump(*with), blocks_dump(*without)) << file << " page " << p;
    ++pages_compared;
  });
  EXPECT_GT(pages_compared, 500);
  EXPECT_GT(chars_compared, 40000u);
  EXPECT_GT(most_name_bytes, 4096u);  // a page's names past the first buffer for them
}

TEST_F(TextEngineTest, TextBlockFontsAreThoseThatPdffontsLists) {
  if (!have_tool("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
  std::set<std::string> mine;
  for (std::uint32_t p = 0; p < 4; ++p) {
    auto blocks = get_text_blocks(*doc_, p);
    ASSERT_TRUE(blocks.has_value());
    for (const TextBlock& b : *blocks) mine.insert(b.font_name);
  }
  std::set<std::string> theirs;
  std::istringstream lines(run("pdffonts " + *doc_));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (++n <= 2 || line.empty()) continue;  // header and rule
    theirs.insert(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(mine, theirs);
}

TEST_F(TextEngineTest, TextBlocksFollowThePageRotation) {
  auto blocks = get_text_blocks(*doc_, 1);
  ASSERT_TRUE(blocks.has_value());
  ASSERT_FALSE(blocks->empty());
  for (const TextBlock& b : *blocks) {
    SCOPED_TRACE(b.text);
    // /Rotate 90 on 612 x 792: displayed 792 wide and 612 high.
    EXPECT_FLOAT_EQ(b.display_x, b.y);
    EXPECT_FLOAT_EQ(b.display_y, 612.0f - (b.x + b.width));
    EXPECT_FLOAT_EQ(b.display_width, b.height);
  }
  auto none = get_text_blocks(*doc_, 4);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(get_text_blocks(*doc_, 5).error().message(),
            "Pagina 6 inesistente: il documento ha 5 pagine");
}

TEST_F(TextEngineTest, TextBlocksNormaliseLigatures) {
  auto blocks = get_text_blocks(*doc_, 3);
  ASSERT_TRUE(blocks.has_value());
  std::string all;
  for (const TextBlock& b : *blocks) all += b.text + "\n";
  EXPECT_NE(all.find("fi"), std::string::npos) << all;
  EXPECT_EQ(all.find("\xEF\xAC\x81"), std::string::npos) << all;
}

// ---------------------------------------------------------------------------------------------
// Block at a point

TEST_F(TextEngineTest, BlockAtPosition) {
  std::vector<FixturePage> pages(1);
  pages[0].content =
      "0.2 0.4 0.6 rg 60 600 300 100 re f\n"       // large box behind the first line
      "1 0.5 0 rg 65 640 200 40 re f\n"            // smaller box inside it
      "0 1 0 rg 0 0 1 RG 300 300 100 30 re S\n" +  // a stroked frame, fill colour green
      std::string("0 0 0 rg\n") +
      text_at("F1", 12, 70, 650, "Nested boxes") + "0.8 0 0 rg\n" +
      text_at("F2", 10, 310, 310, "Framed") + text_at("F1", 12, 70, 400, "   ") +
      "BT /F1 12 Tf 1 0 0 -1 70 200 Tm (Flipped) Tj ET\n";
  const std::string pdf = dir_->write("objects.pdf", build_pdf(pages));

  auto inside = get_text_block_at_position(pdf, 0, 100, 653);
  ASSERT_TRUE(inside.has_value());
  ASSERT_TRUE(inside->has_value());
  EXPECT_EQ((*inside)->text, "Nested boxes");
  EXPECT_EQ((*inside)->font_name, "Helvetica");
  EXPECT_EQ((*inside)->color, "#000000");
  EXPECT_EQ((*inside)->bg_color, "#ff8000");
  EXPECT_FLOAT_EQ((*inside)->font_size, 12.0f);

  auto framed = get_text_block_at_position(pdf, 0, 320, 312);
  ASSERT_TRUE(framed.has_value() && framed->has_value());
  EXPECT_EQ((*framed)->text, "Framed");
  EXPECT_EQ((*framed)->font_name, "Times-Roman");
  EXPECT_EQ((*framed)->color, "#cc0000");
  EXPECT_EQ((*framed)->bg_color, "#00ff00");

  // Distance: the first line's box ends a little above its baseline; 19.9 below the box
  // bottom is taken, 20 and more is not.
  const float bottom = (*inside)->y;
  auto near = get_text_block_at_position(pdf, 0, 100, bottom - 19.9f);
  ASSERT_TRUE(near.has_value());
  EXPECT_TRUE(near->has_value());
  auto far = get_text_block_at_position(pdf, 0, 100, bottom - 20.5f);
  ASSERT_TRUE(far.has_value());
  EXPECT_FALSE(far->has_value());

  auto blank = get_text_block_at_position(pdf, 0, 75, 403);
  ASSERT_TRUE(blank.has_value());
  EXPECT_FALSE(blank->has_value());

  auto flipped = get_text_block_at_position(pdf, 0, 80, 195);
  ASSERT_TRUE(flipped.has_value() && flipped->has_value());
  EXPECT_EQ((*flipped)->text, "Flipped");
  EXPECT_LT((*flipped)->font_size, 0.0f);

  EXPECT_EQ(get_text_block_at_position(pdf, 1, 0, 0).error().message(),
            "Pagina 2 inesistente: il documento ha 1 pagina");
}

// ---------------------------------------------------------------------------------------------
// Checks that run before the engine is taken

TEST(TextCommandsBeforeTheEngine, WhiteSpaceQueryAndPathPolicy) {
  // A missing file in an existing folder passes the read check: the query test comes first.
  auto hits = search_pdf("/tmp/quiva-text-no-such-file.pdf", " \t ", "contains");
  ASSERT_TRUE(hits.has_value());
  EXPECT_TRUE(hits->empty());
  auto rects = get_search_rects("/tmp/quiva-text-no-such-file.pdf", 0, "  ", "regex");
  ASSERT_TRUE(rects.has_value());
  EXPECT_TRUE(rects->empty());

  struct Case {
    const char* name;
    Result<bool> outcome;
  };
  const Case cases[] = {
      {"extract", extract_page_text("/etc/x.pdf", 0).map([](auto&&) { return true; })},
      {"search", search_pdf("/etc/x.pdf", "a", "contains").map([](auto&&) { return true; })},
      {"rects", get_search_rects("/etc/x.pdf", 0, "a", "").map([](auto&&) { return true; })},
      {"blocks", get_text_blocks("/etc/x.pdf", 0).map([](auto&&) { return true; })},
      {"at position",
       get_text_block_at_position("/etc/x.pdf", 0, 1, 1).map([](auto&&) { return true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.outcome.has_value());
    EXPECT_EQ(c.outcome.error().kind(), "pdf");
    EXPECT_NE(c.outcome.error().message().find("Accesso negato"), std::string::npos)
        << c.outcome.error().message();
  }
}

}  // namespace
}  // namespace quiva
