// Matching for the text search: full lower-casing with a map back to the text as read,
// plain, whole-word and regular-expression matches, the snippets of search hits, and the
// character-level matching behind the hit rectangles. Pure code; the engine side is in
// text_commands.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quiva::text {

enum class SearchMode { Plain, WholeWord, Regex };

// "whole-word" and "regex" (exact, case-sensitive); any other text is plain search.
SearchMode parse_search_mode(std::string_view mode);

// (start, length) in bytes of UTF-8.
using ByteMatch = std::pair<std::size_t, std::size_t>;

// A text after full Unicode lower-casing (final sigma included), with the byte map between the
// two forms: one character may lower-case to another number of bytes ("İ" -> "i̇", the Kelvin
// sign -> "k").
class LoweredText {
 public:
  explicit LoweredText(std::string_view source);

  const std::string& text() const { return lowered_; }
  // The stretch of the source text that produced bytes [start, start + len) of the lowered
  // text, widened to whole source characters.
  ByteMatch to_source(std::size_t start, std::size_t len) const;

 private:
  struct Span {
    std::size_t src, src_len, dst, dst_len;
    bool changed;
  };
  std::size_t source_start(std::size_t dst) const;
  std::size_t source_end(std::size_t dst) const;

  std::string lowered_;
  std::size_t source_size_;
  std::vector<Span> spans_;
};

// A compiled search pattern: linear-time matching (no back-references, no look-around),
// leftmost-first, case-sensitive, "." not matching "\n", "^" and "$" only at the ends of the
// text. \d, \s, \w and their negations are the Unicode classes (decimal digits, White_Space,
// word characters after UTS #18), and \b, \B test Unicode word boundaries as part of the
// match, so a failed boundary sends the engine to its next alternative like any other failed
// part of the pattern. Matching stays linear in the text; \C (a single byte) is refused.
class SearchRegex {
 public:
  // Nothing when the pattern does not compile, nests groups deeper than 250 or needs more than
  // the memory budget (10 MiB program plus 2 MiB automaton cache).
  static std::optional<SearchRegex> compile(std::string_view pattern);
  ~SearchRegex();
  SearchRegex(SearchRegex&&) noexcept;
  SearchRegex& operator=(SearchRegex&&) noexcept;

  // All matches left to right without overlap, each search starting where the last match
  // ended; an empty match that begins exactly where the previous match ended is left out.
  std::vector<ByteMatch> collect_matches(std::string_view text) const;

 private:
  struct Impl;
  explicit SearchRegex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The hits of one page text for the search command, as byte ranges of the page text as read,
// in increasing order of start. Plain hits may overlap; `regex` is used in Regex mode (no hits
// when it is null).
std::vector<ByteMatch> find_page_hits(std::string_view page, const LoweredText& page_lower,
                                      std::string_view query_lower, SearchMode mode,
                                      const SearchRegex* regex);

struct SearchHit {
  std::uint32_t page_index = 0;
  std::string snippet;
  std::uint64_t match_start = 0;
  std::uint64_t match_len = 0;
};
void to_json(nlohmann::ordered_json& j, const SearchHit& hit);

// The hit (s, l) of page p with up to 40 bytes of context on each side, widened outwards to
// whole characters.
SearchHit make_search_hit(std::string_view page, std::size_t s, std::size_t l, std::uint32_t p);

// A match of the hit rectangles: (first position, number of characters) in the page
// character list.
using CharMatch = std::pair<std::size_t, std::size_t>;

// Non-overlapping matches of `query` over the page characters (Unicode scalar values).
// Plain and whole-word compare the lower-case form of each character (its first character;
// capital, small and final sigma alike) on both sides; regex runs over the characters as read.
std::vector<CharMatch> find_char_matches(const std::vector<char32_t>& chars, std::string_view query,
                                         SearchMode mode);

}  // namespace quiva::text
