// extract_document_pages through the real engine: the page window, the text's line ends and
// character count, and the coded errors.
#include "pdf/text/document_pages.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_message.h"
#include "pdf/engine/pdfium.h"
#include "pdf/text/commands.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::PdfDoc;
using testing_support::PdfPage;
using testing_support::ScratchDir;

// A page showing `line` at the top, and `second` below it when given.
PdfPage text_page(const std::string& line, const std::string& second = "") {
  std::string content = "BT /F1 24 Tf 72 700 Td " + testing_support::pdf_literal(line) + " Tj ET";
  if (!second.empty()) {
    content += "\nBT /F1 24 Tf 72 600 Td " + testing_support::pdf_literal(second) + " Tj ET";
  }
  return {.content = content};
}

class DocumentPagesTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const PdfDoc& doc) {
    const std::string path = dir_ / name;
    testing_support::write_file(path, testing_support::build_pdf(doc));
    return path;
  }
  std::string three_pages() {
    return write("three.pdf", {.pages = {text_page("Uno"), text_page("Due"), text_page("Tre")}});
  }
  ScratchDir dir_;
};

std::vector<std::uint32_t> indexes(const std::vector<PageText>& pages) {
  std::vector<std::uint32_t> out;
  for (const auto& p : pages) out.push_back(p.page_index);
  return out;
}

TEST_F(DocumentPagesTest, ReadsTheWindowOfPagesClampedToTheDocument) {
  const std::string path = three_pages();
  struct Case {
    std::optional<std::uint32_t> from, to;
    std::vector<std::uint32_t> pages;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {0, 1, 2}},
      {0, 40, {0, 1, 2}},
      {1, std::nullopt, {1, 2}},
      {std::nullopt, 2, {0, 1}},
      {1, 2, {1}},
      {5, std::nullopt, {}},
      {5, 9, {}},
      {2, 1, {}},
      {0, 0, {}},
      {4294967295u, 4294967295u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.value_or(999) << ".." << c.to.value_or(999));
    auto pages = extract_document_pages({path, c.from, c.to});
    ASSERT_TRUE(pages) << pages.error().message();
    EXPECT_EQ(indexes(*pages), c.pages);
  }
  auto all = extract_document_pages({path, {}, {}});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[1].text, "Due");
  EXPECT_EQ((*all)[1].char_count, 3u);
}

TEST_F(DocumentPagesTest, GivesThePageTextNormalisedAndCountsCharactersNotBytes) {
  // "è" and "€" in WinAnsiEncoding: two and three bytes in UTF-8, one character each.
  PdfDoc doc{.pages = {text_page("a\xe8", "b\x80")}};
  doc.fonts = {
      {"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
  const std::string path = write("lines.pdf", doc);
  auto pages = extract_document_pages({path, {}, {}});
  ASSERT_TRUE(pages) << pages.error().message();
  ASSERT_EQ(pages->size(), 1u);
  const PageText& page = (*pages)[0];
  auto as_read = extract_page_text(path, 0);
  ASSERT_TRUE(as_read);
  EXPECT_EQ(page.text, normalize_page_text(*as_read));
  EXPECT_NE(page.text.find("a\xc3\xa8"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("b\xe2\x82\xac"), std::string::npos) << page.text;
  EXPECT_EQ(page.text.find('\r'), std::string::npos);
  std::size_t letters = 0;
  for (char c : page.text) letters += (c == 'a' || c == 'b' || c == ' ' || c == '\n') ? 1 : 0;
  EXPECT_EQ(page.char_count, letters + 2);

  nlohmann::ordered_json j = page;
  EXPECT_EQ(j.dump(), R"({"page_index":0,"text":)" + nlohmann::json(page.text).dump() +
                          R"(,"char_count":)" + std::to_string(page.char_count) + "}");
}

TEST_F(DocumentPagesTest, APageWithoutTextGivesEmptyTextAndNoCharacters) {
  const std::string path =
      write("blank.pdf", {.pages = {{.content = "0 0 1 rg 10 10 50 50 re f"}}});
  auto pages = extract_document_pages({path, {}, {}});
  ASSERT_TRUE(pages) << pages.error().message();
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].text, "");
  EXPECT_EQ((*pages)[0].char_count, 0u);
}

TEST_F(DocumentPagesTest, FailuresCarryTheirKindsAndCodes) {
  // A document whose page tree is empty, whatever window is asked for.
  const std::string empty = write("empty.pdf", {.pages = {}});
  auto none = extract_document_pages({empty, 5, 2});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), "ai");
  EXPECT_EQ(none.error().code(), "document_empty");
  EXPECT_EQ(none.error().message(), "Il documento non contiene pagine");

  const std::string junk = dir_ / "junk.pdf";
  testing_support::write_file(junk, "not a pdf at all");
  auto unreadable = extract_document_pages({junk, {}, {}});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), "ai");
  EXPECT_EQ(unreadable.error().code(), "ai");
  EXPECT_TRUE(unreadable.error().message().starts_with("Caricamento PDF fallito: "))
      << unreadable.error().message();

  auto missing = extract_document_pages({dir_ / "nowhere/a.pdf", {}, {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "pdf");  // the read check's refusal, unchanged
}

// A long window is shared out among free engine instances: every page comes back once, in
// order, with the text it has on its own; and with the rest of the pool taken by other threads
// (which let go only once the call is back) the call reads alone instead of waiting for them.
class DocumentPagesPoolTest : public DocumentPagesTest {
 protected:
  static void SetUpTestSuite() { ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0); }
};

TEST_F(DocumentPagesPoolTest, ALongWindowSharedAmongInstancesKeepsEveryPageInItsPlace) {
  PdfDoc doc;
  for (int i = 1; i <= 50; ++i) {
    const std::string n = std::to_string(i);
    doc.pages.push_back(i % 9 == 0 ? PdfPage{.content = "0 0 1 rg 10 10 50 50 re f"}
                                   : text_page("Pagina " + n, "Voce " + n));
  }
  const std::string path = write("long.pdf", doc);
  const auto expected = [&](std::uint32_t i) {
    return (i + 1) % 9 == 0 ? std::string()
                            : "Pagina " + std::to_string(i + 1) + "\nVoce " + std::to_string(i + 1);
  };
  const auto check = [&](std::uint32_t from, std::uint32_t to) {
    SCOPED_TRACE(testing::Message() << from << ".." << to);
    auto pages = extract_document_pages({path, from, to});
    ASSERT_TRUE(pages) << pages.error().message();
    ASSERT_EQ(pages->size(), to - from);
    for (std::uint32_t k = 0; k < to - from; ++k) {
      const PageText& page = (*pages)[k];
      EXPECT_EQ(page.page_index, from + k);
      EXPECT_EQ(page.text, expected(from + k));
      EXPECT_EQ(page.char_count, expected(from + k).size());
    }
  };
  // The first window opens the document on the helpers' instances, the next ones reuse it.
  check(0, 40);
  check(40, 50);
  check(3, 47);

  // Every other instance taken until the call is back.
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool done = false;
  std::vector<std::thread> holders;
  for (int h = 0; h < 3; ++h) {
    holders.emplace_back([&] {
      auto guard = lock_pdfium();
      std::unique_lock<std::mutex> lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return done; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding == 3; });
  }
  check(0, 40);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  changed.notify_all();
  for (std::thread& t : holders) t.join();
}

TEST(NormalizePageText, EndsLinesAtLineFeedsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb"},
      {"a\nb", "a\nb"},
      {"a\n", "a"},
      {"a\r\n\r\nb", "a\n\nb"},
      {"a\rb", "a\rb"},
      {"a\r", "a\r"},
      {"\n", ""},
      {"\n\n", "\n"},
      {"\r\n", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_page_text(in), out) << in;
}

TEST(DocumentPagesRequestReader, TakesObjectsAndArraysAndRefusesRepeatsAndWrongTypes) {
  auto object = read_document_pages_request(
      parse_json_message(R"({"path":"/a.pdf","page_from":1,"page_to":null,"pageFrom":7})"));
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->path, "/a.pdf");
  EXPECT_EQ(object->page_from, 1u);
  EXPECT_EQ(object->page_to, std::nullopt);

  auto array = read_document_pages_request(parse_json_message(R"(["/b.pdf",null,3])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->path, "/b.pdf");
  EXPECT_EQ(array->page_from, std::nullopt);
  EXPECT_EQ(array->page_to, 3u);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"path":"/a.pdf","page_from":1,"page_from":2})", "duplicate field `page_from`"},
      {R"({"page_from":1})", "missing field `path`"},
      {R"({"path":"/a.pdf","page_to":-1})", "invalid value"},
      {R"({"path":"/a.pdf","page_from":"1"})", "invalid type"},
      {R"({"path":7})", "invalid type"},
  };
  for (const auto& [text, start] : refused) {
    auto r = read_document_pages_request(parse_json_message(text));
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().starts_with(start)) << text << " -> " << r.error();
  }
}

}  // namespace
}  // namespace quiva
