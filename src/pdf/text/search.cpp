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

// The complement of a set over the Unicode scalar values.
icu::UnicodeSet complement_of(const icu::UnicodeSet& set) {
  std::unique_ptr<icu::UnicodeSet> c(set.cloneAsThawed());
  c->complement();
  c->remove(0xD800, 0xDFFF);
  return *c;
}

const std::string& word_body() {
  static const std::string body = class_body(word_set());
  return body;
}
const std::string& non_word_body() {
  static const std::string body = class_body(complement_of(word_set()));
  return body;
}
const std::string& space_body() {
  static const std::string body = class_body(space_set());
  return body;
}
const std::string& non_space_body() {
  static const std::string body = class_body(complement_of(space_set()));
  return body;
}

constexpr int kMaxNesting = 250;
// The compiled-program limit and the lazy-automaton cache together: RE2 takes both from one
// memory budget.
constexpr int64_t kRegexMemory = 10 * 1024 * 1024 + 2 * 1024 * 1024;

bool is_regex_word(char32_t c) {
  if (c < 0x80) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_';
  }
  return word_set().contains(static_cast<UChar32>(c)) != 0;
}

// How a pattern meets Unicode word boundaries in RE2, whose \b and \B look at single bytes and
// take only ASCII letters, digits and "_" for word characters:
//
// The pattern runs over a view of the text in which every character c becomes four parts,
// "t M c t": t is a tag byte telling what c is ('w' for a word character, '\n' for a line feed,
// '!' for anything else) and M the mark byte 0x01. Between two characters of the text the view
// then has the tag of the one before next to the tag of the one after, so RE2's own \b, \B,
// multi-line ^ and $, and the ends of the text answer there exactly as they would on the text
// itself with Unicode word characters. The pattern is rewritten so that each of its atoms (a
// literal, ".", a class, an escape for one character) reads a whole "t M c t" group; the
// assertions stay as they are.
//
// A tag byte followed by the mark occurs only at the start of a group (inside a group the
// mark follows a tag, and c is followed by a tag, never by the mark), so every match that
// reads a character starts between two groups. Only an empty match can start elsewhere; those
// are skipped.
constexpr char kWordTag = 'w';
constexpr char kLineTag = '\n';
constexpr char kOtherTag = '!';
constexpr char kMark = '\x01';
constexpr std::string_view kAtomOpen = "(?:[w!\\n]\\x01";
constexpr std::string_view kAtomClose = "[w!\\n])";

char tag_of(char32_t c) {
  if (c == U'\n') return kLineTag;
  return is_regex_word(c) ? kWordTag : kOtherTag;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 character that starts at `i` (1 for a stray byte).
std::size_t char_len(std::string_view p, std::size_t i) { return decode_utf8_at(p, i).len; }

class PatternRewriter {
 public:
  explicit PatternRewriter(std::string_view p) : p_(p) { out_.reserve(p.size() * 8 + 16); }

  std::optional<std::string> run() {
    while (i_ < p_.size()) {
      if (!step()) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  void atom(std::string_view body) {
    out_.append(kAtomOpen);
    out_.append(body);
    out_.append(kAtomClose);
  }

  // One literal character, written so that RE2 reads it as itself.
  void literal(std::string_view ch) {
    if (ch.size() == 1 &&
        std::string_view("\\.+*?()|[]{}^$").find(ch[0]) != std::string_view::npos) {
      atom(std::string("\\") + ch[0]);
    } else {
      atom(ch);
    }
  }

  // The end of the operand of \p, \P or \x that starts at `at`: a "{...}", else one character
  // (a property letter) or two (hexadecimal digits).
  std::optional<std::size_t> operand_end(char escape, std::size_t at) const {
    if (at >= p_.size()) return std::nullopt;
    if (p_[at] == '{') {
      const std::size_t close = p_.find('}', at);
      if (close == std::string_view::npos) return std::nullopt;
      return close + 1;
    }
    std::size_t end = at + char_len(p_, at);
    if (escape == 'x' && end < p_.size()) end += char_len(p_, end);
    return end;
  }

  // A repetition "{n}", "{n,}" or "{n,m}" at position i_; RE2 reads any other "{" literally.
  std::size_t repetition_end() const {
    std::size_t j = i_ + 1;
    const std::size_t first = j;
    while (j < p_.size() && is_ascii_digit(p_[j])) ++j;
    if (j == first) return 0;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      while (j < p_.size() && is_ascii_digit(p_[j])) ++j;
    }
    if (j < p_.size() && p_[j] == '}') return j + 1;
    return 0;
  }

  bool step() {
    const char c = p_[i_];
    switch (c) {
      case '\\':
        return escape();
      case '[':
        return char_class();
      case '(':
        return open_group();
      case ')':
        if (depth_ == 0) return false;
        --depth_;
        out_.push_back(c);
        ++i_;
        return true;
      case '|':
      case '^':
      case '$':
      case '*':
      case '+':
      case '?':
        out_.push_back(c);
        ++i_;
        return true;
      case '{':
        if (const std::size_t end = repetition_end(); end != 0) {
          out_.append(p_.substr(i_, end - i_));
          i_ = end;
        } else {
          literal("{");
          ++i_;
        }
        return true;
      case '.':
        atom(".");
        ++i_;
        return true;
      default: {
        const std::size_t len = char_len(p_, i_);
        literal(p_.substr(i_, len));
        i_ += len;
        return true;
      }
    }
  }

  bool open_group() {
    if (i_ + 1 < p_.size() && p_[i_ + 1] == '?') {
      // "(?flags)", "(?flags:", "(?P<name>": copied as they are; "(?flags)" opens nothing.
      const std::size_t end = p_.find_first_of(":)>", i_ + 2);
      if (end == std::string_view::npos) return false;
      out_.append(p_.substr(i_, end + 1 - i_));
      i_ = end + 1;
      if (p_[end] == ')') return true;
    } else {
      out_.push_back('(');
      ++i_;
    }
    return ++depth_ <= kMaxNesting;
  }

  bool escape() {
    if (i_ + 1 >= p_.size()) return false;
    const char e = p_[i_ + 1];
    switch (e) {
      case 'Q': {
        // A quoted run: each character literally, up to \E or the end.
        const std::size_t stop = p_.find("\\E", i_ + 2);
        const std::size_t end = stop == std::string_view::npos ? p_.size() : stop;
        for (std::size_t j = i_ + 2; j < end;) {
          const std::size_t len = char_len(p_, j);
          literal(p_.substr(j, len));
          j += len;
        }
        i_ = stop == std::string_view::npos ? p_.size() : stop + 2;
        return true;
      }
      case 'b':
      case 'B':
      case 'A':
      case 'z':
        out_.append(p_.substr(i_, 2));
        i_ += 2;
        return true;
      case 'C':  // a single byte: it could read into the view's tags
        return false;
      case 'd':
        atom("\\p{Nd}");
        break;
      case 'D':
        atom("\\P{Nd}");
        break;
      case 'w':
        atom("[" + word_body() + "]");
        break;
      case 'W':
        atom("[" + non_word_body() + "]");
        break;
      case 's':
        atom("[" + space_body() + "]");
        break;
      case 'S':
        atom("[" + non_space_body() + "]");
        break;
      case 'p':
      case 'P':
      case 'x': {
        const std::optional<std::size_t> end = operand_end(e, i_ + 2);
        if (!end) return false;
        atom(p_.substr(i_, *end - i_));
        i_ = *end;
        return true;
      }
      default: {
        std::size_t end = i_ + 1 + char_len(p_, i_ + 1);
        if (e >= '0' && e <= '7') {
          // An octal code: up to two more digits.
          for (int k = 0; k < 2 && end < p_.size() && p_[end] >= '0' && p_[end] <= '7'; ++k) ++end;
        }
        atom(p_.substr(i_, end - i_));
        i_ = end;
        return true;
      }
    }
    i_ += 2;
    return true;
  }

  // A bracket expression, with \w, \W, \s, \S, \d and \D spelt out as Unicode ranges.
  bool char_class() {
    std::string body = "[";
    std::size_t j = i_ + 1;
    if (j < p_.size() && p_[j] == '^') body.push_back(p_[j++]);
    if (j < p_.size() && p_[j] == ']') body.push_back(p_[j++]);  // a literal member
    while (j < p_.size() && p_[j] != ']') {
      if (p_[j] == '[' && j + 1 < p_.size() && p_[j + 1] == ':') {
        // A POSIX class such as [:alpha:].
        const std::size_t end = p_.find(":]", j + 2);
        if (end != std::string_view::npos) {
          body.append(p_.substr(j, end + 2 - j));
          j = end + 2;
          continue;
        }
      }
      if (p_[j] != '\\') {
        body.push_back(p_[j++]);
        continue;
      }
      if (j + 1 >= p_.size()) return false;
      const char e = p_[j + 1];
      switch (e) {
        case 'w':
          body.append(word_body());
          break;
        case 'W':
          body.append(non_word_body());
          break;
        case 's':
          body.append(space_body());
          break;
        case 'S':
          body.append(non_space_body());
          break;
        case 'd':
          body.append("\\p{Nd}");
          break;
        case 'D':
          body.append("\\P{Nd}");
          break;
        case 'p':
        case 'P':
        case 'x': {
          const std::optional<std::size_t> end = operand_end(e, j + 2);
          if (!end) return false;
          body.append(p_.substr(j, *end - j));
          j = *end;
          continue;
        }
        default: {
          const std::size_t len = 1 + char_len(p_, j + 1);
          body.append(p_.substr(j, len));
          j += len;
          continue;
        }
      }
      j += 2;
    }
    if (j >= p_.size()) return false;  // no closing "]"
    body.push_back(']');
    atom(body);
    i_ = j + 1;
    return true;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::string out_;
};

// The view of a text that the rewritten pattern runs over, with the view offset at which each
// character's group starts and, last, the view's size.
struct TextView {
  std::string bytes;
  std::vector<std::size_t> group_at;

  explicit TextView(std::string_view text) {
    bytes.reserve(text.size() + text.size() / 2 * 3 + 8);
    for (std::size_t pos = 0; pos < text.size();) {
      const Utf8Char c = decode_utf8_at(text, pos);
      const char tag = tag_of(c.cp);
      group_at.push_back(bytes.size());
      bytes.push_back(tag);
      bytes.push_back(kMark);
      bytes.append(text.substr(pos, c.len));
      bytes.push_back(tag);
      pos += c.len;
    }
    group_at.push_back(bytes.size());
  }

  // The group index whose start is view offset `at`, if any.
  std::optional<std::size_t> group_starting(std::size_t at) const {
    const auto it = std::lower_bound(group_at.begin(), group_at.end(), at);
    if (it == group_at.end() || *it != at) return std::nullopt;
    return static_cast<std::size_t>(it - group_at.begin());
  }
  // The first group boundary after view offset `at`, if any.
  std::optional<std::size_t> next_boundary(std::size_t at) const {
    const auto it = std::upper_bound(group_at.begin(), group_at.end(), at);
    if (it == group_at.end()) return std::nullopt;
    return *it;
  }
  // The text offset of group boundary k: three bytes were added per character before it.
  std::size_t text_offset(std::size_t k) const { return group_at[k] - 3 * k; }
};

}  // namespace

struct SearchRegex::Impl {
  std::unique_ptr<RE2> re;
};

SearchRegex::SearchRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SearchRegex::~SearchRegex() = default;
SearchRegex::SearchRegex(SearchRegex&&) noexcept = default;
SearchRegex& SearchRegex::operator=(SearchRegex&&) noexcept = default;

std::optional<SearchRegex> SearchRegex::compile(std::string_view pattern) {
  std::optional<std::string> translated = PatternRewriter(pattern).run();
  if (!translated) return std::nullopt;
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
  impl->re = std::make_unique<RE2>(*translated, opt);
  if (!impl->re->ok()) return std::nullopt;
  return SearchRegex(std::move(impl));
}

std::vector<ByteMatch> SearchRegex::collect_matches(std::string_view text) const {
  std::vector<ByteMatch> out;
  const RE2& re = *impl_->re;
  const TextView view(text);
  const re2::StringPiece whole(view.bytes.data(), view.bytes.size());
  re2::StringPiece found;
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (pos <= view.bytes.size()) {
    if (!re.Match(whole, pos, view.bytes.size(), RE2::UNANCHORED, &found, 1)) break;
    const auto start = static_cast<std::size_t>(found.data() - view.bytes.data());
    const std::size_t end = start + found.size();
    const std::optional<std::size_t> first = view.group_starting(start);
    const std::optional<std::size_t> last = view.group_starting(end);
    if (!first || !last) {
      // An empty match inside a character's group: not a position of the text.
      const std::optional<std::size_t> next = view.next_boundary(start);
      if (!next) break;
      pos = *next;
      continue;
    }
    if (start == end && last_end == start) {
      // An empty match right where the last match ended: try from the next character.
      if (*first + 1 >= view.group_at.size()) break;
      pos = view.group_at[*first + 1];
      continue;
    }
    const std::size_t s = view.text_offset(*first);
    out.emplace_back(s, view.text_offset(*last) - s);
    last_end = end;
    pos = end;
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
