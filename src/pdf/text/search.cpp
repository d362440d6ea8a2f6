#include "pdf/text/search.h"

#include <re2/re2.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>

#include "pdf/text/normalize.h"

namespace quiva::text {

SearchMode parse_search_mode(std::string_view mode) {
  if (mode == "whole-word") return SearchMode::WholeWord;
  if (mode == "regex") return SearchMode::Regex;
  return SearchMode::Plain;
}

// ---------------------------------------------------------------------------------------------
// Lower-casing with a byte map

LoweredText::LoweredText(std::string_view source) : source_size_(source.size()) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Edits edits;
  icu::StringByteSink<std::string> sink(&lowered_);
  icu::CaseMap::utf8ToLower("", 0,
                            icu::StringPiece(source.data(), static_cast<int32_t>(source.size())),
                            sink, &edits, status);
  if (U_FAILURE(status)) {
    lowered_.assign(source);
    spans_.push_back({0, source.size(), 0, source.size(), false});
    return;
  }
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status)) {
    spans_.push_back({static_cast<std::size_t>(it.sourceIndex()),
                      static_cast<std::size_t>(it.oldLength()),
                      static_cast<std::size_t>(it.destinationIndex()),
                      static_cast<std::size_t>(it.newLength()), it.hasChange() != 0});
  }
}

std::size_t LoweredText::source_start(std::size_t dst) const {
  if (dst >= lowered_.size()) return source_size_;
  // The span holding byte dst of the lowered text.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), dst,
                             [](std::size_t d, const Span& s) { return d < s.dst; });
  if (it == spans_.begin()) return 0;
  --it;
  while (it != spans_.begin() && it->dst_len == 0) --it;
  if (!it->changed) return it->src + std::min(dst - it->dst, it->src_len);
  return it->src;
}

std::size_t LoweredText::source_end(std::size_t dst) const {
  if (dst == 0) return 0;
  if (dst >= lowered_.size()) return source_size_;
  // The span holding byte dst - 1, the last byte of the stretch.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), dst - 1,
                             [](std::size_t d, const Span& s) { return d < s.dst; });
  if (it == spans_.begin()) return 0;
  --it;
  while (it != spans_.begin() && it->dst_len == 0) --it;
  if (!it->changed) return it->src + std::min(dst - it->dst, it->src_len);
  return it->src + it->src_len;
}

ByteMatch LoweredText::to_source(std::size_t start, std::size_t len) const {
  const std::size_t s = source_start(start);
  const std::size_t e = std::max(s, source_end(start + len));
  return {s, e - s};
}

// ---------------------------------------------------------------------------------------------
// Regular expressions

namespace {

// Word characters of \w and \b (UTS #18: Alphabetic, marks, decimal digits, connector
// punctuation, joiners) and the White_Space set of \s, from ICU's property data.
const icu::UnicodeSet& word_set() {
  static const icu::UnicodeSet* set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* s = new icu::UnicodeSet(
        icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]"), status);
    s->freeze();
    return s;
  }();
  return *set;
}

const icu::UnicodeSet& space_set() {
  static const icu::UnicodeSet* set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* s = new icu::UnicodeSet(icu::UnicodeString(u"[\\p{White_Space}]"), status);
    s->freeze();
    return s;
  }();
  return *set;
}

// The ranges of a set as the inside of an RE2 character class.
std::string class_body(const icu::UnicodeSet& set) {
  std::string out;
  char buf[40];
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    const UChar32 a = set.getRangeStart(i);
    const UChar32 b = set.getRangeEnd(i);
    if (a == b) {
      std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(a));
    } else {
      std::snprintf(buf, sizeof buf, "\\x{%X}-\\x{%X}", static_cast<unsigned>(a),
                    static_cast<unsigned>(b));
    }
    out.append(buf);
  }
  return out;
}

const std::string& word_body() {
  static const std::string body = class_body(word_set());
  return body;
}
const std::string& space_body() {
  static const std::string body = class_body(space_set());
  return body;
}

constexpr int kMaxNesting = 250;
// The compiled-program limit and the lazy-automaton cache together: RE2 takes both from one
// memory budget.
constexpr int64_t kRegexMemory = 10 * 1024 * 1024 + 2 * 1024 * 1024;

bool is_regex_word(std::string_view text, std::size_t pos, bool before) {
  if (before) {
    if (pos == 0) return false;
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    return word_set().contains(static_cast<UChar32>(decode_utf8_at(text, start).cp)) != 0;
  }
  if (pos >= text.size()) return false;
  return word_set().contains(static_cast<UChar32>(decode_utf8_at(text, pos).cp)) != 0;
}

}  // namespace

std::optional<TranslatedPattern> translate_pattern(std::string_view p) {
  TranslatedPattern out;
  std::string& r = out.pattern;
  r.reserve(p.size() + 16);
  int depth = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      if (e == 'Q') {
        // A quoted run stays as it is, up to and including \E (or the end).
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        r.append(p.substr(i, stop - i));
        i = stop - 1;
        continue;
      }
      ++i;
      switch (e) {
        case 'd':
          r.append("\\p{Nd}");
          continue;
        case 'D':
          r.append("\\P{Nd}");
          continue;
        case 'w':
          r.append(in_class ? word_body() : "[" + word_body() + "]");
          continue;
        case 's':
          r.append(in_class ? space_body() : "[" + space_body() + "]");
          continue;
        case 'W':
          if (!in_class) {
            r.append("[^" + word_body() + "]");
            continue;
          }
          break;
        case 'S':
          if (!in_class) {
            r.append("[^" + space_body() + "]");
            continue;
          }
          break;
        case 'b':
        case 'B':
          if (!in_class) {
            r.append("(?P<quiva_b" + std::to_string(out.boundaries.size()) + ">)");
            out.boundaries.push_back(e == 'b');
            continue;
          }
          break;
        default:
          break;
      }
      r.push_back('\\');
      r.push_back(e);
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
        // A POSIX class such as [:alpha:] inside a bracket expression.
        const std::size_t end = p.find(":]", i + 2);
        if (end != std::string_view::npos) {
          r.append(p.substr(i, end + 2 - i));
          i = end + 1;
          continue;
        }
      }
      if (c == ']') in_class = false;
      r.push_back(c);
      continue;
    }
    if (c == '[') {
      in_class = true;
      r.push_back(c);
      // A "]" right after "[" or "[^" is a literal member.
      if (i + 1 < p.size() && p[i + 1] == '^') r.push_back(p[++i]);
      if (i + 1 < p.size() && p[i + 1] == ']') r.push_back(p[++i]);
      continue;
    }
    if (c == '(') {
      if (++depth > kMaxNesting) return std::nullopt;
    } else if (c == ')') {
      if (depth > 0) --depth;
    }
    r.push_back(c);
  }
  return out;
}

struct SearchRegex::Impl {
  std::unique_ptr<RE2> re;
  // Capture index and demand (true: boundary) of each \b / \B check group.
  std::vector<std::pair<int, bool>> checks;
  int groups = 0;
};

SearchRegex::SearchRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SearchRegex::~SearchRegex() = default;
SearchRegex::SearchRegex(SearchRegex&&) noexcept = default;
SearchRegex& SearchRegex::operator=(SearchRegex&&) noexcept = default;

std::optional<SearchRegex> SearchRegex::compile(std::string_view pattern) {
  std::optional<TranslatedPattern> t = translate_pattern(pattern);
  if (!t) return std::nullopt;
  RE2::Options opt;
  opt.set_encoding(RE2::Options::EncodingUTF8);
  opt.set_log_errors(false);
  opt.set_case_sensitive(true);
  opt.set_dot_nl(false);
  opt.set_never_nl(false);
  opt.set_longest_match(false);
  opt.set_posix_syntax(false);
  opt.set_max_mem(kRegexMemory);
  auto impl = std::make_unique<Impl>();
  impl->re = std::make_unique<RE2>(t->pattern, opt);
  if (!impl->re->ok()) return std::nullopt;
  if (!t->boundaries.empty()) {
    const auto& named = impl->re->NamedCapturingGroups();
    for (std::size_t k = 0; k < t->boundaries.size(); ++k) {
      const auto it = named.find("quiva_b" + std::to_string(k));
      if (it == named.end()) return std::nullopt;
      impl->checks.emplace_back(it->second, t->boundaries[k]);
    }
    impl->groups = impl->re->NumberOfCapturingGroups();
  }
  return SearchRegex(std::move(impl));
}

std::vector<ByteMatch> SearchRegex::collect_matches(std::string_view text) const {
  std::vector<ByteMatch> out;
  const RE2& re = *impl_->re;
  const bool checked = !impl_->checks.empty();
  std::vector<re2::StringPiece> sub(checked ? static_cast<std::size_t>(impl_->groups) + 1 : 1);
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (pos <= text.size()) {
    if (!re.Match(whole, pos, text.size(), RE2::UNANCHORED, sub.data(),
                  static_cast<int>(sub.size()))) {
      break;
    }
    const auto start = static_cast<std::size_t>(sub[0].data() - text.data());
    const std::size_t len = sub[0].size();
    bool accept = true;
    for (const auto& [group, demand] : impl_->checks) {
      const re2::StringPiece& g = sub[static_cast<std::size_t>(group)];
      if (g.data() == nullptr) continue;  // the check sits in an alternative not taken
      const auto at = static_cast<std::size_t>(g.data() - text.data());
      const bool boundary = is_regex_word(text, at, true) != is_regex_word(text, at, false);
      if (boundary != demand) accept = false;
    }
    if (!accept || (len == 0 && last_end && *last_end == start)) {
      // Try again from the next character. A rejected boundary check gives up this start
      // position: the engine cannot be asked for its next-preferred alternative here.
      if (start >= text.size()) break;
      pos = start + decode_utf8_at(text, start).len;
      continue;
    }
    out.emplace_back(start, len);
    last_end = start + len;
    pos = start + len;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Search hits

namespace {

bool boundary_before(std::string_view t, std::size_t pos) {
  if (pos == 0) return true;
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80)
    --start;
  return !is_word_char(decode_utf8_at(t, start).cp);
}

bool boundary_at(std::string_view t, std::size_t pos) {
  return pos >= t.size() || !is_word_char(decode_utf8_at(t, pos).cp);
}

}  // namespace

std::vector<ByteMatch> find_page_hits(std::string_view page, const LoweredText& page_lower,
                                      std::string_view query_lower, SearchMode mode,
                                      const SearchRegex* regex) {
  if (mode == SearchMode::Regex) {
    if (regex == nullptr) return {};
    return regex->collect_matches(page);
  }
  std::vector<ByteMatch> out;
  const std::string_view low = page_lower.text();
  if (query_lower.empty()) return out;
  std::size_t from = 0;
  while (from <= low.size()) {
    const std::size_t s = low.find(query_lower, from);
    if (s == std::string_view::npos) break;
    const std::size_t e = s + query_lower.size();
    if (mode == SearchMode::Plain || (boundary_before(low, s) && boundary_at(low, e))) {
      // Offsets in the lower-cased text; report them in the text as read.
      out.push_back(page_lower.to_source(s, query_lower.size()));
    }
    from = s + decode_utf8_at(low, s).len;
  }
  return out;
}

void to_json(nlohmann::ordered_json& j, const SearchHit& hit) {
  j = nlohmann::ordered_json::object();
  j["page_index"] = hit.page_index;
  j["snippet"] = hit.snippet;
  j["match_start"] = hit.match_start;
  j["match_len"] = hit.match_len;
}

SearchHit make_search_hit(std::string_view t, std::size_t s, std::size_t l, std::uint32_t p) {
  auto is_start = [&](std::size_t i) { return (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80; };
  const std::size_t a = s < 40 ? 0 : s - 40;
  const std::size_t b = std::min(t.size(), s + l + 40);
  std::size_t from = std::min(a, t.size());
  while (from > 0 && from < t.size() && !is_start(from)) --from;
  std::size_t to = b;
  while (to < t.size() && !is_start(to)) ++to;
  SearchHit hit;
  hit.page_index = p;
  hit.snippet.assign(t.substr(from, to - from));
  hit.match_start = s - from;
  hit.match_len = l;
  return hit;
}

// ---------------------------------------------------------------------------------------------
// Character matches for the hit rectangles

namespace {

// Capital, small and final sigma compare equal: the page characters are lower-cased one by one
// (no final form), the query as a whole (final form at word ends).
char32_t fold_sigma(char32_t c) { return c == 0x03C2 ? 0x03C3 : c; }

char32_t first_lower(char32_t c) {
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToLower(dst, 8, src, n, "", &status);
  if (U_FAILURE(status) || len <= 0) return c;
  UChar32 out;
  int32_t i = 0;
  U16_NEXT(dst, i, len, out);
  return static_cast<char32_t>(out);
}

bool char_boundary(const std::vector<char32_t>& chars, std::size_t pos, bool before) {
  if (before) return pos == 0 || !is_word_char(chars[pos - 1]);
  return pos >= chars.size() || !is_word_char(chars[pos]);
}

}  // namespace

std::vector<CharMatch> find_char_matches(const std::vector<char32_t>& chars, std::string_view query,
                                         SearchMode mode) {
  std::vector<CharMatch> out;
  if (mode == SearchMode::Regex) {
    std::optional<SearchRegex> re = SearchRegex::compile(query);
    if (!re) return out;
    std::string page;
    std::vector<std::size_t> starts;  // byte offset of each position
    starts.reserve(chars.size());
    for (char32_t c : chars) {
      starts.push_back(page.size());
      append_utf8(page, c);
    }
    for (const auto& [s, len] : re->collect_matches(page)) {
      const auto first = std::lower_bound(starts.begin(), starts.end(), s);
      const auto last = std::lower_bound(starts.begin(), starts.end(), s + len);
      std::size_t pos = static_cast<std::size_t>(first - starts.begin());
      const auto count = static_cast<std::size_t>(last - first);
      if (pos >= chars.size()) pos = chars.empty() ? 0 : chars.size() - 1;
      out.emplace_back(pos, count);
    }
    return out;
  }

  std::vector<char32_t> folded;
  folded.reserve(chars.size());
  for (char32_t c : chars) folded.push_back(fold_sigma(first_lower(c)));
  // The query is lower-cased in full like the search does, but each character keeps to one
  // character, as the page characters do: the full form of "İ" ("i" and a combining dot)
  // could never meet the page's single "i". The final-sigma rule changes nothing once sigmas
  // compare equal.
  std::vector<char32_t> q = code_points(query);
  for (char32_t& c : q) c = fold_sigma(first_lower(c));
  const std::size_t n = chars.size();
  const std::size_t m = q.size();
  if (m == 0) return out;
  std::size_t o = 0;
  while (o + m <= n) {
    if (std::equal(q.begin(), q.end(), folded.begin() + static_cast<std::ptrdiff_t>(o))) {
      if (mode == SearchMode::Plain ||
          (char_boundary(chars, o, true) && char_boundary(chars, o + m, false))) {
        out.emplace_back(o, m);
      }
      o += m;
    } else {
      ++o;
    }
  }
  return out;
}

}  // namespace quiva::text
