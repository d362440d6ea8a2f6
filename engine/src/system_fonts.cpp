// Font lookup over fontconfig and the reading of font files, on the host.
#include "system_fonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace engine::fonts {
namespace {

std::mutex g_mutex;  // fontconfig's configuration and the caches below

FcConfig* config() {
  static FcConfig* cfg = FcInitLoadConfigAndFonts();
  return cfg;
}

bool contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// fontconfig compares family names without blanks and case; so does this.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '_')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* language_of_charset(int charset) {
  switch (charset) {
    case kCharsetShiftJis:
      return "ja";
    case kCharsetHangul:
    case kCharsetJohab:
      return "ko";
    case kCharsetGb2312:
      return "zh-cn";
    case kCharsetBig5:
      return "zh-tw";
    case 161:
      return "el";
    case 162:
      return "tr";
    case 163:
      return "vi";
    case 177:
      return "he";
    case 178:
      return "ar";
    case 186:
      return "lt";
    case 204:
      return "ru";
    case 222:
      return "th";
    case 238:
      return "cs";
    default:
      return nullptr;
  }
}

// Documents that name an East Asian font but declare no charset for it (an Identity encoding
// with an Adobe-Identity ordering) still need a face with that script.
const char* language_of_name(const std::string& name) {
  static const std::pair<const char*, const char*> kHints[] = {
      {"Mincho", "ja"},      {"Gothic", "ja"},    {"Meiryo", "ja"},     {"Hiragino", "ja"},
      {"Kozuka", "ja"},      {"KozMin", "ja"},    {"KozGo", "ja"},      {"Ryumin", "ja"},
      {"Heisei", "ja"},      {"YuMin", "ja"},     {"YuGo", "ja"},       {"MS-PGothic", "ja"},
      {"SimSun", "zh-cn"},   {"SimHei", "zh-cn"}, {"NSimSun", "zh-cn"}, {"KaiTi", "zh-cn"},
      {"FangSong", "zh-cn"}, {"STSong", "zh-cn"}, {"MingLiU", "zh-tw"}, {"MSung", "zh-tw"},
      {"Batang", "ko"},      {"Gulim", "ko"},     {"Dotum", "ko"},      {"Malgun", "ko"},
      {"HYSMyeongJo", "ko"}, {"HYGoThic", "ko"}};
  for (const auto& [word, lang] : kHints)
    if (contains(name, word)) return lang;
  return nullptr;
}

bool is_cjk_language(const char* lang) {
  return lang &&
         (!std::strcmp(lang, "ja") || !std::strcmp(lang, "ko") || !std::strncmp(lang, "zh", 2));
}

int charset_of_language(const char* lang, int fallback) {
  if (!lang) return fallback;
  if (!std::strcmp(lang, "ja")) return kCharsetShiftJis;
  if (!std::strcmp(lang, "ko")) return kCharsetHangul;
  if (!std::strcmp(lang, "zh-cn")) return kCharsetGb2312;
  if (!std::strcmp(lang, "zh-tw")) return kCharsetBig5;
  return fallback;
}

// "sans-serif", "serif" or "monospace": what kind of face stands in for an unknown name.
const char* generic_family(const std::string& name, int pitch_family) {
  if ((pitch_family & kPitchFixed) || contains(name, "Courier") || contains(name, "Mono") ||
      contains(name, "Consolas"))
    return "monospace";
  if (contains(name, "Sans") || contains(name, "Gothic") || contains(name, "Hei") ||
      contains(name, "Arial") || contains(name, "Helvetica"))
    return "sans-serif";
  if ((pitch_family & kFamilyRoman) || contains(name, "Times") || contains(name, "Serif") ||
      contains(name, "Roman") || contains(name, "Mincho") || contains(name, "Ming") ||
      contains(name, "Song") || contains(name, "Batang") || contains(name, "Georgia") ||
      contains(name, "Cambria") || contains(name, "Garamond") || contains(name, "Palatino"))
    return "serif";
  return "sans-serif";
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// The family names to try for a PDF font name, most specific first: "ABCDEF+Arial,Bold" gives
// "Arial"; "Helvetica-Bold" gives "Helvetica-Bold", "Helvetica Bold", "Helvetica";
// "TimesNewRomanPSMT" gives it and "TimesNewRoman"; "MS-Mincho" gives "MS Mincho" too.
std::vector<std::string> candidate_families(std::string name) {
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    name.erase(0, 7);
  if (size_t comma = name.find(','); comma != std::string::npos) name.erase(comma);
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  add(name);
  std::string spaced = name;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  add(spaced);
  std::string base = name.substr(0, name.find('-'));
  add(base);
  for (const char* tail : {"PSMT", "MT", "PS"}) {
    if (ends_with(base, tail)) {
      add(base.substr(0, base.size() - std::strlen(tail)));
      break;
    }
  }
  for (const char* tail : {"BoldItalic", "BoldOblique", "Bold", "Italic", "Oblique", "Regular"}) {
    if (ends_with(base, tail)) {
      add(base.substr(0, base.size() - std::strlen(tail)));
      break;
    }
  }
  return out;
}

// The weight and slant a name states after its family ("Arial,Bold", "Helvetica-BoldOblique").
void style_of_name(const std::string& name, int* weight, bool* italic) {
  size_t cut = name.find_first_of(",-");
  const std::string style = cut == std::string::npos ? std::string() : name.substr(cut);
  if (contains(style, "Bold") || contains(style, "Black") || contains(style, "Heavy"))
    *weight = std::max(*weight, 700);
  if (contains(style, "Italic") || contains(style, "Oblique")) *italic = true;
}

std::string string_of(FcPattern* p, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// The first family name of a font that is plain ASCII (fontconfig lists localised names too).
std::string ascii_family(FcPattern* p) {
  for (int n = 0;; ++n) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, n, &value) != FcResultMatch || !value) break;
    std::string family = reinterpret_cast<const char*>(value);
    if (is_ascii(family)) return family;
  }
  return {};
}

// Faces PDFium can take as a system font: TrueType or OpenType outlines in a file.
bool usable(FcPattern* p) {
  const std::string format = string_of(p, FC_FONTFORMAT);
  if (format != "TrueType" && format != "CFF") return false;
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return false;
  int index = 0;
  if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch && (index >> 16) != 0)
    return false;  // a named instance of a variable font: PDFium cannot select it
  return !string_of(p, FC_FILE).empty();
}

bool covers(FcPattern* p, const char* lang) {
  if (!lang) return true;
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
}

Face face_of(FcPattern* p, int charset) {
  Face f;
  f.path = string_of(p, FC_FILE);
  int index = 0;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  f.index = static_cast<uint32_t>(index & 0xffff);
  f.family = ascii_family(p);
  if (f.family.empty()) f.family = string_of(p, FC_FAMILY);
  if (f.family.empty()) f.family = f.path.substr(f.path.find_last_of('/') + 1);  // never empty
  f.charset = charset;
  return f;
}

// Sorted candidates for a pattern; the first usable one that covers `lang` wins.
std::optional<Face> best_face(FcPattern* pattern, const char* lang, int charset) {
  FcConfigSubstitute(config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(config(), pattern, FcFalse, nullptr, &result);
  std::optional<Face> found;
  if (set) {
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcPattern* p = set->fonts[i];
      if (usable(p) && covers(p, lang)) found = face_of(p, charset);
    }
    FcFontSetDestroy(set);
  }
  return found;
}

void add_string(FcPattern* p, const char* object, const std::string& value) {
  FcPatternAddString(p, object, reinterpret_cast<const FcChar8*>(value.c_str()));
}

std::optional<Face> lookup(const Request& r) {
  int weight = r.weight > 0 ? std::clamp(r.weight, 100, 900) : 400;
  bool italic = r.italic;
  style_of_name(r.face, &weight, &italic);
  const char* lang = language_of_charset(r.charset);
  if (!lang) lang = language_of_name(r.face);
  // The charset a face reports: the one asked for when the face covers its language.
  int charset = r.charset == kCharsetDefault ? kCharsetAnsi : r.charset;
  if (is_cjk_language(lang)) charset = charset_of_language(lang, charset);

  auto query = [&](const std::vector<std::string>& families) -> std::optional<Face> {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    for (const std::string& family : families) add_string(pattern, FC_FAMILY, family);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (r.pitch_family & kPitchFixed) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    if (lang) add_string(pattern, FC_LANG, lang);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    std::optional<Face> face = best_face(pattern, lang, charset);
    FcPatternDestroy(pattern);
    return face;
  };
  const std::vector<std::string> names = candidate_families(r.face);
  std::optional<Face> named = query(names);
  // A name fontconfig does not know gets its default font, the one a query without a family
  // gets: then the kind of font the name suggests (serif, monospace) is the better stand-in.
  // A generic family in the same query would outrank the aliases of a known name.
  if (named) {
    const std::string got = squeeze(named->family);
    for (const std::string& name : names)
      if (squeeze(name) == got) return named;
  }
  std::optional<Face> fallback = query({});
  if (named && (!fallback || named->path != fallback->path || named->index != fallback->index))
    return named;
  std::optional<Face> generic = query({generic_family(r.face, r.pitch_family)});
  return generic ? generic : named;
}

std::optional<Face> exact_family(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  add_string(pattern, FC_FAMILY, family);
  FcConfigSubstitute(config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config(), pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<Face> found;
  if (usable(match)) {
    const std::string wanted = squeeze(family);
    for (int n = 0; !found; ++n) {
      FcChar8* value = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, n, &value) != FcResultMatch || !value) break;
      if (squeeze(reinterpret_cast<const char*>(value)) == wanted)
        found = face_of(match, kCharsetAnsi);
    }
  }
  FcPatternDestroy(match);
  return found;
}

std::string request_key(const Request& r) {
  return std::to_string(r.weight) + '/' + (r.italic ? '1' : '0') + '/' + std::to_string(r.charset) +
         '/' + std::to_string(r.pitch_family) + '/' + r.face;
}

// --- Font files

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr uint32_t kTagTtcf = 0x74746366;  // 'ttcf'

class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  uint64_t size() const { return size_; }

  bool read(uint64_t offset, uint8_t* out, size_t n) const {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

}  // namespace

bool map_font(const Request& request, Face* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  static std::map<std::string, std::optional<Face>> cache;
  const std::string key = request_key(request);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, lookup(request)).first;
  if (!it->second) return false;
  *out = *it->second;
  return true;
}

bool font_by_family(const std::string& family, Face* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  static std::map<std::string, std::optional<Face>> cache;
  auto it = cache.find(family);
  if (it == cache.end()) it = cache.emplace(family, exact_family(family)).first;
  if (!it->second) return false;
  *out = *it->second;
  return true;
}

const std::vector<std::pair<std::string, int>>& installed_families() {
  std::lock_guard<std::mutex> lock(g_mutex);
  static const std::vector<std::pair<std::string, int>> families = [] {
    std::vector<std::pair<std::string, int>> list;
    std::map<std::string, int> seen;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT,
                                            FC_SCALABLE, FC_LANG, nullptr);
    FcFontSet* set = (all && objects) ? FcFontList(config(), all, objects) : nullptr;
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        if (!usable(p)) continue;
        const std::string family = ascii_family(p);
        if (family.empty() || seen.count(family)) continue;
        int charset = kCharsetAnsi;
        if (!covers(p, "en")) {
          for (const char* lang : {"ja", "zh-cn", "zh-tw", "ko"})
            if (covers(p, lang)) {
              charset = charset_of_language(lang, kCharsetAnsi);
              break;
            }
        }
        seen[family] = charset;
        list.emplace_back(family, charset);
      }
      FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    // Names documents use for fonts this system may lack, when fontconfig has a metric
    // compatible font for them: PDFium then reads their style from the name, as it does for
    // an installed font.
    std::vector<std::string> generic_files;
    for (const char* generic : {"sans-serif", "serif", "monospace"}) {
      Request r;
      r.face = generic;
      if (auto f = lookup(r)) generic_files.push_back(f->path);
    }
    for (const char* alias : {"Arial", "Arial Narrow", "Helvetica", "Times New Roman", "Times",
                              "Courier New", "Courier", "Calibri", "Cambria"}) {
      if (seen.count(alias)) continue;
      Request r;
      r.face = alias;
      std::optional<Face> f = lookup(r);
      if (f &&
          std::find(generic_files.begin(), generic_files.end(), f->path) == generic_files.end()) {
        seen[alias] = kCharsetAnsi;
        list.emplace_back(alias, kCharsetAnsi);
      }
    }
    return list;
  }();
  return families;
}

size_t font_data(const Face& face, uint32_t table, uint8_t* buffer, size_t capacity) {
  File file(face.path);
  const uint64_t size = file.size();
  if (size < 12 || size > 0x7fffffffu) return 0;
  uint8_t head[12];
  if (!file.read(0, head, sizeof head)) return 0;
  const bool collection = be32(head) == kTagTtcf;
  uint64_t face_offset = 0;
  if (collection) {
    const uint32_t count = be32(head + 8);
    if (face.index >= count) return 0;
    uint8_t entry[4];
    if (!file.read(12 + 4ull * face.index, entry, 4)) return 0;
    face_offset = be32(entry);
    if (face_offset >= size) return 0;
  }

  uint64_t offset = 0, length = 0;
  if (table == 0) {
    offset = face_offset;
    length = size - face_offset;
  } else if (table == kTagTtcf) {
    if (!collection) return 0;
    length = size;
  } else {
    uint8_t dir[12];
    if (!file.read(face_offset, dir, sizeof dir)) return 0;
    const uint16_t tables = be16(dir + 4);
    std::vector<uint8_t> records(static_cast<size_t>(tables) * 16);
    if (!file.read(face_offset + 12, records.data(), records.size())) return 0;
    for (uint16_t t = 0; t < tables; ++t) {
      const uint8_t* rec = records.data() + 16 * t;
      if (be32(rec) != table) continue;
      offset = be32(rec + 8);
      length = be32(rec + 12);
      break;
    }
    if (length == 0 || offset > size || length > size - offset) return 0;
  }
  if (buffer && capacity > 0 && !file.read(offset, buffer, std::min<uint64_t>(length, capacity)))
    return 0;
  return static_cast<size_t>(length);
}

}  // namespace engine::fonts
