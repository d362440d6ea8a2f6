#include "pdf/text/search.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pdf/text/normalize.h"

namespace quiva::text {
namespace {

std::vector<ByteMatch> hits(const std::string& page, const std::string& query, SearchMode mode) {
  const LoweredText lower(page);
  const std::optional<SearchRegex> re =
      mode == SearchMode::Regex ? SearchRegex::compile(query) : std::nullopt;
  return find_page_hits(page, lower, LoweredText(query).text(), mode, re ? &*re : nullptr);
}

using M = std::vector<ByteMatch>;

TEST(SearchMode, OnlyExactNamesSelectTheSpecialModes) {
  EXPECT_EQ(parse_search_mode("whole-word"), SearchMode::WholeWord);
  EXPECT_EQ(parse_search_mode("regex"), SearchMode::Regex);
  for (const char* m : {"Regex", "contains", "", "whole word"}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(parse_search_mode(m), SearchMode::Plain);
  }
}

TEST(FindPageHits, ModesOnSmallTexts) {
  struct Case {
    const char* name;
    std::string page, query;
    SearchMode mode;
    M expected;
  };
  const Case cases[] = {
      {"plain hits overlap", "aaaa", "aa", SearchMode::Plain, {{0, 2}, {1, 2}, {2, 2}}},
      {"plain is case-insensitive", "Cat CAT", "cAt", SearchMode::Plain, {{0, 3}, {4, 3}}},
      {"leading space of the query counts", "ab xab", " ab", SearchMode::Plain, {}},
      {"leading space matches a space", "x ab ab", " ab", SearchMode::Plain, {{1, 3}, {4, 3}}},
      {"plain accented capitals",
       "\xC3\xA9t\xC3\xA9",
       "\xC3\x89T\xC3\x89",
       SearchMode::Plain,
       {{0, 5}}},
      {"whole word",
       "cat catalog bobcat cat_1 cat.",
       "cat",
       SearchMode::WholeWord,
       {{0, 3}, {25, 3}}},
      {"whole word, digit neighbour", "cat1 2cat cat", "cat", SearchMode::WholeWord, {{10, 3}}},
      {"whole word, overlapping candidates",
       "a a a",
       "a a",
       SearchMode::WholeWord,
       {{0, 3}, {2, 3}}},
      {"regex is case-sensitive", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", SearchMode::Regex, {}},
      {"regex inline flag",
       "\xC3\xA9t\xC3\xA9",
       "(?i)\xC3\x89T\xC3\x89",
       SearchMode::Regex,
       {{0, 5}}},
      {"invalid regex", "((", "(", SearchMode::Regex, {}},
      {"empty matches step a character",
       "abc",
       "x*",
       SearchMode::Regex,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"empty match right after a match is left out",
       "aab",
       "a*",
       SearchMode::Regex,
       {{0, 2}, {3, 0}}},
      {"empty matches step over two-byte characters",
       "\xC3\xA9\xC3\xA9",
       "x*",
       SearchMode::Regex,
       {{0, 0}, {2, 0}, {4, 0}}},
      {"regex matches do not overlap", "aaaa", "aa", SearchMode::Regex, {{0, 2}, {2, 2}}},
      {"dot does not match a line feed", "a\nb", "a.b", SearchMode::Regex, {}},
      {"caret only at the start of the text", "ab\nab", "^ab", SearchMode::Regex, {{0, 2}}},
      {"dollar only at the end of the text", "ab\nab\n", "ab$", SearchMode::Regex, {}},
      {"unicode digits", "x \xD9\xA3\xD9\xA4 12", "\\d+", SearchMode::Regex, {{2, 4}, {7, 2}}},
      {"unicode word characters",
       "\xD0\xB4\xD0\xBE\xD0\xBC-1",
       "\\w+",
       SearchMode::Regex,
       {{0, 6}, {7, 1}}},
      {"unicode white space",
       "a\xE3\x80\x80"
       "b",
       "a\\sb",
       SearchMode::Regex,
       {{0, 5}}},
      {"negated class", "\xD0\xB4 x", "\\W", SearchMode::Regex, {{2, 1}}},
      {"class with a translated escape", "\xD0\xB4-1", "[\\w-]+", SearchMode::Regex, {{0, 4}}},
      {"unicode word boundary",
       "\xD0\xBA\xD0\xBE\xD1\x82 \xD0\xBA\xD0\xBE\xD1\x82\xD1\x8B",
       "\\b\xD0\xBA\xD0\xBE\xD1\x82\\b",
       SearchMode::Regex,
       {{0, 6}}},
      {"boundary after a rejected candidate",
       "catalog cat",
       "\\bcat\\b",
       SearchMode::Regex,
       {{8, 3}}},
      {"not a boundary", "cat scat", "\\Bcat", SearchMode::Regex, {{5, 3}}},
      {"quoted text is literal", "a\\d a1", "\\Qa\\d\\E", SearchMode::Regex, {{0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hits(c.page, c.query, c.mode), c.expected);
  }
}

TEST(FindPageHits, OffsetsAreInTheTextAsRead) {
  // "İ" (2 bytes) lower-cases to "i̇" (3 bytes) and the Kelvin sign (3 bytes) to "k" (1 byte):
  // hits after them still frame the word in the text as read.
  const std::string page =
      "\xC4\xB0stanbul \xE2\x84\xAA"
      "elvin cat";
  const M found = hits(page, "cat", SearchMode::Plain);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(page.substr(found[0].first, found[0].second), "cat");

  const M kelvin = hits(page, "kelvin", SearchMode::WholeWord);
  ASSERT_EQ(kelvin.size(), 1u);
  EXPECT_EQ(page.substr(kelvin[0].first, kelvin[0].second),
            "\xE2\x84\xAA"
            "elvin");

  // The dotted capital I as a whole: the query "i̇" is its lower-case form.
  const M dotted = hits(page, "\xC4\xB0stanbul", SearchMode::Plain);
  ASSERT_EQ(dotted.size(), 1u);
  EXPECT_EQ(dotted[0], (ByteMatch{0, 9}));

  // Final sigma: the query's last capital sigma and the page's final sigma agree.
  const std::string greek = "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82";  // οδος
  EXPECT_EQ(hits(greek, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", SearchMode::Plain), (M{{0, 8}}));
}

TEST(LoweredText, MapsStretchesBackToWholeSourceCharacters) {
  const LoweredText low(
      "A\xC4\xB0"
      "B");  // "a" "i̇" "b" = 1 + 3 + 1 bytes
  EXPECT_EQ(low.text(),
            "ai\xCC\x87"
            "b");
  EXPECT_EQ(low.to_source(0, 1), (ByteMatch{0, 1}));
  EXPECT_EQ(low.to_source(1, 1), (ByteMatch{1, 2}));  // the "i" alone still takes the "İ"
  EXPECT_EQ(low.to_source(4, 1), (ByteMatch{3, 1}));
  EXPECT_EQ(low.to_source(0, 5), (ByteMatch{0, 4}));
}

TEST(MakeSearchHit, SnippetWidensToWholeCharacters) {
  const std::string page(100, 'x');
  const SearchHit early = make_search_hit(page, 10, 3, 2);
  EXPECT_EQ(early.page_index, 2u);
  EXPECT_EQ(early.snippet.size(), 53u);  // 0 .. 10 + 3 + 40
  EXPECT_EQ(early.match_start, 10u);
  EXPECT_EQ(early.match_len, 3u);

  const SearchHit middle = make_search_hit(page, 50, 2, 0);
  EXPECT_EQ(middle.snippet.size(), 82u);
  EXPECT_EQ(middle.match_start, 40u);

  // "é" at bytes 9..10 straddles the left edge (a = 10), "é" at 92..93 the right (b = 93).
  std::string accents = std::string(9, 'a') + "\xC3\xA9" + std::string(39, 'b') + "HIT" +
                        std::string(39, 'c') + "\xC3\xA9" + "tail";
  const SearchHit wide = make_search_hit(accents, 50, 3, 0);
  EXPECT_EQ(wide.snippet.substr(0, 2), "\xC3\xA9");
  EXPECT_EQ(wide.snippet.substr(wide.match_start, 3), "HIT");
  EXPECT_EQ(wide.snippet.substr(wide.snippet.size() - 2), "\xC3\xA9");
}

TEST(SearchHitJson, FieldsInOrder) {
  const SearchHit h{3, "a cat", 2, 3};
  EXPECT_EQ(nlohmann::ordered_json(h).dump(),
            R"({"page_index":3,"snippet":"a cat","match_start":2,"match_len":3})");
}

TEST(SearchRegex, LimitsRefusePatterns) {
  std::string deep(251, '(');
  deep += std::string(251, ')');
  EXPECT_FALSE(SearchRegex::compile(deep).has_value());
  std::string ok(250, '(');
  ok += "a" + std::string(250, ')');
  EXPECT_TRUE(SearchRegex::compile(ok).has_value());
  EXPECT_FALSE(SearchRegex::compile("(a)\\1").has_value());  // no back-references
  EXPECT_FALSE(SearchRegex::compile("a(?=b)").has_value());  // no look-around
  // A pattern whose program exceeds the memory budget.
  EXPECT_FALSE(SearchRegex::compile("((\\w{100}){100}){100}").has_value());
}

// \b and \B are decided while matching, with Unicode word characters (letters of any script,
// marks, digits of any script, connector punctuation): a failed boundary makes the engine try
// its next alternative at the same start, as any other failed part of the pattern does.
TEST(SearchRegex, WordBoundariesTakePartInTheMatch) {
  struct Case {
    const char* name;
    std::string text, pattern;
    M expected;
  };
  const Case cases[] = {
      {"a greedy run gives back its last letter", "abc de f", "[a-z]+\\B", {{0, 2}, {4, 1}}},
      {"boundary chooses between alternatives", "ab", "(?:a|ab)\\b", {{0, 2}}},
      {"boundary chooses the shorter repetition", "aaa b", "a+?\\b", {{0, 3}}},
      {"whole words only", "catalog cat scat cat", "\\bcat\\b", {{8, 3}, {17, 3}}},
      {"not a boundary at the start", "cat at", "\\Bat", {{1, 2}}},
      {"empty boundary matches at both ends of a word", "ab", "\\b", {{0, 0}, {2, 0}}},
      {"empty non-boundary matches", "ab  c", "\\B", {{1, 0}, {3, 0}}},
      {"non-boundary at the ends of a text of spaces", " ", "\\B", {{0, 0}, {1, 0}}},
      {"accented letter is a word character",
       "caf\xC3\xA9 \xC3\xA9t\xC3\xA9",  // café été
       "\\b\xC3\xA9",
       {{6, 2}}},
      {"accented letter at the end of a word",
       "\xC3\xA9"
       "a \xC3\xA9",
       "\xC3\xA9\\b",
       {{4, 2}}},
      {"inside a Cyrillic word",
       "\xD0\xB4\xD0\xBE\xD0\xBC \xD0\xB4 \xD0\xBE",  // дом д о
       "\xD0\xB4\\B",
       {{0, 2}}},
      {"between Cyrillic and ASCII letters", "\xD0\xB4x x", "\\Bx", {{2, 1}}},
      {"digits of another script",
       "x\xD9\xA3\xD9\xA4 \xD9\xA3\xD9\xA4",  // x٣٤ ٣٤
       "\\b\\d+\\b",
       {{6, 4}}},
      {"a combining mark belongs to its word",
       "e\xCC\x81t t",  // e + combining acute, t
       "\\bt",
       {{5, 1}}},
      {"boundary after a line feed", "a\nb", "\\bb", {{2, 1}}},
      {"boundary after a rejected candidate", "catalog cat", "\\bcat\\b", {{8, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hits(c.text, c.pattern, SearchMode::Regex), c.expected);
  }
}

// The rest of the syntax means what it says around the boundary handling: anchors, flags,
// repetitions, literal braces, and the characters that are special to the matching machinery.
TEST(SearchRegex, SyntaxAroundTheBoundaries) {
  struct Case {
    const char* name;
    std::string text, pattern;
    M expected;
  };
  const Case cases[] = {
      {"multi-line anchors", "ab\ncd\n", "(?m)^\\w+$", {{0, 2}, {3, 2}}},
      {"multi-line start after an empty line", "\n\nx", "(?m)^", {{0, 0}, {1, 0}, {2, 0}}},
      {"dot with the s flag takes a line feed", "a\nb", "a(?s:.)b", {{0, 3}}},
      {"case-insensitive letters", "w W", "(?i)w", {{0, 1}, {2, 1}}},
      {"counted repetition", "xxx", "x{2}", {{0, 2}}},
      {"a brace that is no repetition is literal", "a{ a{1", "a\\{|a{", {{0, 2}, {3, 2}}},
      {"any character over control and punctuation",
       std::string("!\x01w\n", 4),
       "(?s).",
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a control character", std::string("a\x01", 2), "\\x01", {{1, 1}}},
      {"named group", "ab", "(?P<x>a)b", {{0, 2}}},
      {"flag group", "aB", "a(?i:b)", {{0, 2}}},
      {"negated class takes a line feed", "a\nb", "a[^x]b", {{0, 3}}},
      {"class of unicode non-word characters", "\xD0\xB4 1x", "[\\W\\d]+", {{2, 2}}},
      {"class of unicode non-space characters",
       "a\xE3\x80\x80"
       "b",
       "[\\S]+",
       {{0, 1}, {4, 1}}},
      {"quoted run with specials", "a.b*", "\\Qa.b*\\E", {{0, 4}}},
      {"quoted run without its end", "x(y", "\\Q(y", {{1, 2}}},
      {"end of text only", "ab\n", "\\z", {{3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hits(c.text, c.pattern, SearchMode::Regex), c.expected);
  }
  // Patterns that do not compile give no hits.
  for (const char* bad : {"(", "a)", "a)(b", "\\", "a\\C", "[a", "*", "a**", "\\1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SearchRegex::compile(bad).has_value());
    EXPECT_EQ(hits("a)(b a", bad, SearchMode::Regex), M{});
  }
}

// A dense page of words: text for the scaling checks below.
std::string dense_page(std::size_t words, std::vector<std::size_t>* lengths) {
  std::string page;
  std::uint32_t seed = 12345;
  for (std::size_t w = 0; w < words; ++w) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t len = 1 + (seed >> 16) % 9;
    for (std::size_t k = 0; k < len; ++k) {
      seed = seed * 1103515245u + 12345u;
      page.push_back(static_cast<char>('a' + (seed >> 16) % 26));
    }
    if (lengths != nullptr) lengths->push_back(len);
    page.push_back(w % 12 == 11 ? '\n' : ' ');
  }
  return page;
}

// Boundary patterns finish on a page of 20000 words and find every real match: the search
// goes once over the text, not once per rejected start. (They used to take minutes here.)
TEST(SearchRegex, BoundaryPatternsStayLinearOnADensePage) {
  std::vector<std::size_t> lengths;
  const std::string page = dense_page(20000, &lengths);

  const auto none = SearchRegex::compile("(?s:.*)\\B\\b");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->collect_matches(page).empty());

  // Every word of two letters or more gives one match: the word without its last letter.
  const auto inner = SearchRegex::compile("[a-z]+\\B");
  ASSERT_TRUE(inner.has_value());
  const M found = inner->collect_matches(page);
  M expected;
  std::size_t at = 0;
  for (std::size_t len : lengths) {
    if (len >= 2) expected.emplace_back(at, len - 1);
    at += len + 1;
  }
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(found, expected);

  const auto words = SearchRegex::compile("\\b\\w+\\b");
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(words->collect_matches(page).size(), lengths.size());
}

// The matches of `re` found straight on `text` by RE2, left to right as the search does.
M engine_matches(const RE2& re, const std::string& text) {
  M out;
  const re2::StringPiece whole(text);
  re2::StringPiece m;
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (pos <= text.size()) {
    if (!re.Match(whole, pos, text.size(), RE2::UNANCHORED, &m, 1)) break;
    const auto s = static_cast<std::size_t>(m.data() - text.data());
    if (m.empty() && last_end == s) {
      if (s >= text.size()) break;
      pos = s + decode_utf8_at(text, s).len;
      continue;
    }
    out.emplace_back(s, m.size());
    last_end = s + m.size();
    pos = s + m.size();
  }
  return out;
}

// Random patterns and texts against RE2 itself. Where RE2's own meaning is the search's (texts
// of ASCII characters, where its word characters and boundaries are the Unicode ones; or
// patterns without \b, \B and the classes, on any text) both must find the same matches, and
// a pattern must compile for both or for neither.
TEST(SearchRegex, AgreesWithTheEngineWhereTheirMeaningsMeet) {
  std::mt19937 rng(20261215);
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
  };
  const std::vector<std::string> any_text_atoms = {"a",        "b",
                                                   ".",        "^",
                                                   "$",        "(?m:^)",
                                                   "(?m:$)",   "[ab]",
                                                   "[^a]",     "\\n",
                                                   " ",        "x",
                                                   "\\.",      "\\A",
                                                   "\\z",      "(?s:.)",
                                                   "\\x61",    "\\x{E9}",
                                                   "{",        "}",
                                                   "]",        "a{2}",
                                                   "\\Qa.\\E", "_",
                                                   "\xC3\xA9", "[\xC3\xA9-\xC3\xAB]",
                                                   "\\pL",     "\\p{Cyrillic}"};
  std::vector<std::string> ascii_atoms = any_text_atoms;
  for (const char* a : {"\\b", "\\B", "\\w", "\\W", "\\d", "\\D", "[\\w ]", "[^\\W_]", "\\S"})
    ascii_atoms.push_back(a);
  std::function<std::string(const std::vector<std::string>&, int)> gen =
      [&](const std::vector<std::string>& atoms, int depth) -> std::string {
    if (depth <= 0) return atoms[pick(atoms.size())];
    switch (pick(7)) {
      case 0:
        return gen(atoms, depth - 1) + gen(atoms, depth - 1);
      case 1:
        return gen(atoms, depth - 1) + "|" + gen(atoms, depth - 1);
      case 2:
        return "(" + gen(atoms, depth - 1) + ")" + (pick(2) != 0 ? "*" : "+?");
      case 3:
        return "(?:" + gen(atoms, depth - 1) + ")?";
      case 4:
        return gen(atoms, depth - 1) + "{1,3}";
      case 5:
        return gen(atoms, depth - 1) + gen(atoms, depth - 1) + gen(atoms, depth - 1);
      default:
        return atoms[pick(atoms.size())];
    }
  };
  const std::vector<std::string> ascii_chars = {"a", "b", " ", "_", "1", ".", "\n", "x", "A"};
  std::vector<std::string> any_chars = ascii_chars;
  for (const char* c : {"\xC3\xA9", "\xD0\xB4", "\xE3\x80\x80", "\x01", "w", "!"})
    any_chars.push_back(c);

  RE2::Options opt;
  opt.set_log_errors(false);
  for (int k = 0; k < 4000; ++k) {
    const bool ascii = k % 2 == 0;
    const std::string pattern =
        gen(ascii ? ascii_atoms : any_text_atoms, static_cast<int>(pick(4)));
    SCOPED_TRACE(pattern);
    const RE2 engine(pattern, opt);
    const std::optional<SearchRegex> mine = SearchRegex::compile(pattern);
    ASSERT_EQ(mine.has_value(), engine.ok());
    if (!mine) continue;
    for (int t = 0; t < 3; ++t) {
      std::string text;
      for (std::size_t n = pick(12); n > 0; --n) {
        text += ascii ? ascii_chars[pick(ascii_chars.size())] : any_chars[pick(any_chars.size())];
      }
      ASSERT_EQ(mine->collect_matches(text), engine_matches(engine, text)) << "text: " << text;
    }
  }
}

TEST(SearchRegex, PathologicalPatternRunsInLinearTime) {
  // (a+)+$ against a long run of "a" and a final "b" backtracks exponentially in a
  // backtracking engine; here it must finish at once.
  const std::string text = std::string(100000, 'a') + "b";
  const auto re = SearchRegex::compile("(a+)+$");
  ASSERT_TRUE(re.has_value());
  EXPECT_TRUE(re->collect_matches(text).empty());
}

std::vector<char32_t> u32(const std::string& s) { return code_points(s); }

TEST(FindCharMatches, NonOverlappingMatchesOverCharacters) {
  using C = std::vector<CharMatch>;
  struct Case {
    const char* name;
    std::string page, query;
    SearchMode mode;
    C expected;
  };
  const Case cases[] = {
      {"plain does not overlap", "aaaa", "aa", SearchMode::Plain, {{0, 2}, {2, 2}}},
      {"whole word resumes after the match", "a a a", "a a", SearchMode::WholeWord, {{0, 3}}},
      {"underscore or digit after a candidate",
       "cat_ cat1 cat",
       "cat",
       SearchMode::WholeWord,
       {{10, 3}}},
      {"plain accented capitals",
       "x\xC3\xA9t\xC3\xA9",
       "\xC3\x89T\xC3\x89",
       SearchMode::Plain,
       {{1, 3}}},
      {"regex is case-sensitive", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", SearchMode::Regex, {}},
      {"regex match counts characters",
       "a\xC3\xA9"
       "b",
       "\xC3\xA9",
       SearchMode::Regex,
       {{1, 1}}},
      {"empty regex matches, last one at the end",
       "ab",
       "x*",
       SearchMode::Regex,
       {{0, 0}, {1, 0}, {1, 0}}},
      {"final sigma on the page",
       "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
       SearchMode::Plain,
       {{0, 4}}},
      {"invalid regex", "abc", "[", SearchMode::Regex, {}},
      {"regex boundaries over characters",
       "cat \xC3\xA9"
       "cat catalog",
       "\\bcat\\b",
       SearchMode::Regex,
       {{0, 3}}},
      {"regex non-boundary over characters", "abc d", "[a-z]+\\B", SearchMode::Regex, {{0, 2}}},
      {"dotted capital I in the query",
       "x \xC4\xB0stanbul",
       "\xC4\xB0STANBUL",
       SearchMode::Plain,
       {{2, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_char_matches(u32(c.page), c.query, c.mode), c.expected);
  }
}

}  // namespace
}  // namespace quiva::text
