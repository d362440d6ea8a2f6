#include "pdf/content/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>

#include "core/unicode.h"
#include "pdf/content/pdf_text.h"
#include "pdf/content/standard_widths.h"

namespace quiva {

namespace {

constexpr std::string_view kStandardNames[] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

// A Windows family: the fontconfig family to ask for, its style, and the families accepted as
// answers (the family itself first, then its metric-compatible substitutes).
struct WindowsFamily {
  std::string_view name;
  std::string_view family;
  bool bold;
  bool italic;
  std::initializer_list<std::string_view> accepted;
};

const WindowsFamily kWindowsFamilies[] = {
    {"Arial", "Arial", false, false, {"Arial", "Liberation Sans", "Arimo"}},
    {"Arial-Bold", "Arial", true, false, {"Arial", "Liberation Sans", "Arimo"}},
    {"Arial-Italic", "Arial", false, true, {"Arial", "Liberation Sans", "Arimo"}},
    {"Arial-BoldItalic", "Arial", true, true, {"Arial", "Liberation Sans", "Arimo"}},
    {"Georgia", "Georgia", false, false, {"Georgia", "Gelasio"}},
    {"Georgia-Bold", "Georgia", true, false, {"Georgia", "Gelasio"}},
    {"Georgia-Italic", "Georgia", false, true, {"Georgia", "Gelasio"}},
    {"Georgia-BoldItalic", "Georgia", true, true, {"Georgia", "Gelasio"}},
    {"Verdana", "Verdana", false, false, {"Verdana"}},
    {"Verdana-Bold", "Verdana", true, false, {"Verdana"}},
    {"Verdana-Italic", "Verdana", false, true, {"Verdana"}},
    {"Verdana-BoldItalic", "Verdana", true, true, {"Verdana"}},
    {"Trebuchet", "Trebuchet MS", false, false, {"Trebuchet MS"}},
    {"Trebuchet-Bold", "Trebuchet MS", true, false, {"Trebuchet MS"}},
    {"Trebuchet-Italic", "Trebuchet MS", false, true, {"Trebuchet MS"}},
    {"Trebuchet-BoldItalic", "Trebuchet MS", true, true, {"Trebuchet MS"}},
    {"Impact", "Impact", false, false, {"Impact"}},
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool read_whole_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  out = std::move(buffer).str();
  return true;
}

// TrueType outlines in a single font file (not a collection, not CFF).
bool is_truetype_file(std::string_view bytes) {
  if (bytes.size() < 12) return false;
  const std::string_view tag = bytes.substr(0, 4);
  return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "true";
}

// fontconfig's answer for one Windows family, checked. fontconfig always answers with some
// font, so the family, the style and the outline format are checked here.
std::optional<SystemFontFile> match_family(const WindowsFamily& wanted) {
  static std::mutex mutex;  // one configuration for every caller
  const std::lock_guard lock(mutex);
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return std::nullopt;
  const std::string family(wanted.family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, wanted.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, wanted.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;

  std::optional<SystemFontFile> found;
  FcChar8* file = nullptr;
  FcChar8* matched_family = nullptr;
  int weight = 0;
  int slant = 0;
  int index = 0;
  const bool complete = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                        FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
                        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                        FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  if (complete && index == 0) {
    // Any of the font's family names may be the accepted one.
    std::string accepted_family;
    for (int i = 0; accepted_family.empty(); ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, i, &name) != FcResultMatch) break;
      const std::string lower = ascii_lower(reinterpret_cast<const char*>(name));
      for (std::string_view ok : wanted.accepted) {
        if (lower == ascii_lower(ok)) accepted_family = reinterpret_cast<const char*>(name);
      }
    }
    const bool style_ok =
        (weight >= FC_WEIGHT_BOLD) == wanted.bold && (slant != FC_SLANT_ROMAN) == wanted.italic;
    SystemFontFile candidate{reinterpret_cast<const char*>(file), accepted_family, {}};
    if (!accepted_family.empty() && style_ok && read_whole_file(candidate.path, candidate.bytes) &&
        is_truetype_file(candidate.bytes))
      found = std::move(candidate);
  }
  FcPatternDestroy(match);
  return found;
}

QPDFObjectHandle name(std::string_view n) {
  return QPDFObjectHandle::newName("/" + std::string(n));
}

QPDFObjectHandle int_array(std::initializer_list<int> values) {
  QPDFObjectHandle a = QPDFObjectHandle::newArray();
  for (int v : values) a.appendItem(QPDFObjectHandle::newInteger(v));
  return a;
}

// --- metrics --------------------------------------------------------------------------------

std::optional<double> number_of(QPDFObjectHandle obj) {
  if (obj.isInteger()) return static_cast<double>(obj.getIntValue());
  if (obj.isReal()) {
    const double v = obj.getNumericValue();
    if (std::isfinite(v)) return v;
  }
  return std::nullopt;
}

// /Ascent and /Descent of a font descriptor, where they are numbers.
void read_extents(QPDFObjectHandle descriptor, FontMetrics& m) {
  if (!descriptor.isDictionary()) return;
  if (auto a = number_of(descriptor.getKey("/Ascent"))) m.ascent = static_cast<float>(*a);
  if (auto d = number_of(descriptor.getKey("/Descent"))) m.descent = static_cast<float>(*d);
}

std::optional<FontMetrics> composite_metrics(QPDFObjectHandle font) {
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() < 1) return std::nullopt;
  QPDFObjectHandle cid = descendants.getArrayItem(0);
  if (!cid.isDictionary()) return std::nullopt;
  FontMetrics m;
  m.composite = true;
  read_extents(cid.getKey("/FontDescriptor"), m);
  m.default_width = static_cast<float>(number_of(cid.getKey("/DW")).value_or(1000));
  QPDFObjectHandle w = cid.getKey("/W");
  if (!w.isArray()) return m;
  const int n = w.getArrayNItems();
  int i = 0;
  while (i < n) {
    auto start = number_of(w.getArrayItem(i));
    if (!start || i + 1 >= n) break;
    const auto s = static_cast<long long>(std::trunc(*start));
    QPDFObjectHandle next = w.getArrayItem(i + 1);
    if (next.isArray()) {
      const int k_count = next.getArrayNItems();
      for (int k = 0; k < k_count; ++k) {
        if (auto width = number_of(next.getArrayItem(k)))
          m.cid_widths[static_cast<std::uint32_t>(s + k)] = static_cast<float>(*width);
      }
      i += 2;
      continue;
    }
    auto end = number_of(next);
    if (!end || i + 2 >= n) break;
    auto width = number_of(w.getArrayItem(i + 2));
    if (!width) break;
    const auto e = static_cast<long long>(std::trunc(*end));
    if (e >= s && e - s <= 65535) {
      for (long long c = s; c <= e; ++c)
        m.cid_widths[static_cast<std::uint32_t>(c)] = static_cast<float>(*width);
    }
    i += 3;
  }
  return m;
}

std::optional<FontMetrics> simple_metrics(QPDFObjectHandle font, QPDFObjectHandle widths) {
  if (widths.getArrayNItems() == 0) return std::nullopt;
  FontMetrics m;
  for (QPDFObjectHandle w : widths.getArrayAsVector())
    m.widths.push_back(static_cast<float>(number_of(w).value_or(0)));
  QPDFObjectHandle first = font.getKey("/FirstChar");
  m.first_char = first.isInteger() ? first.getIntValue() : 0;
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  std::optional<double> missing;
  if (descriptor.isDictionary()) missing = number_of(descriptor.getKey("/MissingWidth"));
  m.default_width = static_cast<float>(missing.value_or(500));
  read_extents(descriptor, m);
  return m;
}

std::optional<FontMetrics> standard_metrics(QPDFObjectHandle font) {
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  if (!subtype.isName()) return std::nullopt;
  const std::string st = subtype.getName();
  if (st != "/Type1" && st != "/MMType1" && st != "/TrueType") return std::nullopt;
  QPDFObjectHandle base = font.getKey("/BaseFont");
  if (!base.isName()) return std::nullopt;
  const auto* table = standard_font_widths(base.getName().substr(1));
  if (table == nullptr) return std::nullopt;

  FontMetrics m;
  read_extents(font.getKey("/FontDescriptor"), m);
  std::set<std::uint16_t> distinct;
  for (std::uint16_t v : *table)
    if (v != 0) distinct.insert(v);
  m.default_width = distinct.size() == 1 ? static_cast<float>(*distinct.begin()) : 500.0f;
  m.first_char = 32;
  for (std::uint16_t v : *table) m.widths.push_back(v == 0 ? m.default_width : v);

  std::string base_encoding = "/StandardEncoding";
  QPDFObjectHandle differences;
  if (font.hasKey("/Encoding")) {
    QPDFObjectHandle enc = font.getKey("/Encoding");
    if (enc.isName()) {
      base_encoding = enc.getName();
    } else if (enc.isDictionary()) {
      QPDFObjectHandle b = enc.getKey("/BaseEncoding");
      if (b.isName()) base_encoding = b.getName();
      QPDFObjectHandle d = enc.getKey("/Differences");
      if (d.isArray()) differences = d;
    } else if (!enc.isNull()) {
      return std::nullopt;
    }
  }
  if (base_encoding == "/StandardEncoding") {
    m.widths[39 - 32] = m.widths[146 - 32];  // quoteright
    m.widths[96 - 32] = m.widths[145 - 32];  // quoteleft
    m.widths.resize(95);
  } else if (base_encoding != "/WinAnsiEncoding") {
    return std::nullopt;
  }
  if (differences.isInitialized()) {
    std::optional<long long> code;
    for (QPDFObjectHandle item : differences.getArrayAsVector()) {
      if (item.isInteger()) {
        code = item.getIntValue();
      } else if (item.isName() && code) {
        if (*code >= 32 && *code < 32 + static_cast<long long>(m.widths.size()))
          m.widths[static_cast<std::size_t>(*code - 32)] = m.default_width;
        ++*code;
      }
    }
  }
  return m;
}

std::optional<FontMetrics> font_metrics(QPDFObjectHandle font) {
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  if (subtype.isName() && subtype.getName() == "/Type0") return composite_metrics(font);
  QPDFObjectHandle widths = font.getKey("/Widths");
  if (subtype.isName() && subtype.getName() == "/Type3") {
    // Widths in glyph space, carried to text space by /FontMatrix.
    QPDFObjectHandle matrix = font.getKey("/FontMatrix");
    if (!widths.isArray() || !matrix.isArray() || matrix.getArrayNItems() != 6 ||
        !matrix.getArrayItem(0).isNumber())
      return std::nullopt;
    const double scale = matrix.getArrayItem(0).getNumericValue() * 1000;
    if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
    auto m = simple_metrics(font, widths);
    if (!m) return m;
    for (float& w : m->widths) w = static_cast<float>(w * scale);
    m->default_width = static_cast<float>(m->default_width * scale);
    m->ascent = static_cast<float>(m->ascent * scale);
    m->descent = static_cast<float>(m->descent * scale);
    return m;
  }
  if (widths.isArray()) return simple_metrics(font, widths);
  return standard_metrics(font);
}

}  // namespace

const char* standard_font_name(const std::optional<std::string>& family, bool bold, bool italic) {
  const std::string f = family.value_or("Helvetica");
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  static const char* const helvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                          "Helvetica-BoldOblique"};
  static const char* const times[] = {"Times-Roman", "Times-Bold", "Times-Italic",
                                      "Times-BoldItalic"};
  static const char* const courier[] = {"Courier", "Courier-Bold", "Courier-Oblique",
                                        "Courier-BoldOblique"};
  if (f == "Times" || f == "Times-Roman") return times[style];
  if (f == "Courier") return courier[style];
  return helvetica[style];
}

bool is_standard_font_name(std::string_view n) {
  return std::find(std::begin(kStandardNames), std::end(kStandardNames), n) !=
         std::end(kStandardNames);
}

std::optional<SystemFontFile> find_system_font(std::string_view family) {
  for (const WindowsFamily& f : kWindowsFamilies) {
    if (f.name == family) return match_family(f);
  }
  return std::nullopt;
}

QPDFObjectHandle add_font_object(QPDF& pdf, std::string_view family) {
  if (is_standard_font_name(family)) {
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", name("Font"));
    font.replaceKey("/Subtype", name("Type1"));
    font.replaceKey("/BaseFont", name(family));
    font.replaceKey("/Encoding", name("WinAnsiEncoding"));
    return pdf.makeIndirectObject(font);
  }
  if (auto file = find_system_font(family)) {
    const auto size = static_cast<long long>(file->bytes.size());
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::move(file->bytes));
    stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(size));
    QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", name("FontDescriptor"));
    descriptor.replaceKey("/FontName", name(family));
    descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(32));
    descriptor.replaceKey("/FontBBox", int_array({-1000, -200, 1000, 800}));
    descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
    descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(800));
    descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(-200));
    descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(700));
    descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
    descriptor.replaceKey("/FontFile2", stream);
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", name("Font"));
    font.replaceKey("/Subtype", name("TrueType"));
    font.replaceKey("/BaseFont", name(family));
    font.replaceKey("/Encoding", name("WinAnsiEncoding"));
    font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    return pdf.makeIndirectObject(font);
  }
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", name("Font"));
  font.replaceKey("/Subtype", name("Type1"));
  font.replaceKey("/BaseFont", name("Helvetica"));
  return pdf.makeIndirectObject(font);
}

float FontMetrics::width_of(std::uint32_t code) const {
  if (composite) {
    auto it = cid_widths.find(code);
    return it == cid_widths.end() ? default_width : it->second;
  }
  const long long i = static_cast<long long>(code) - first_char;
  if (i >= 0 && i < static_cast<long long>(widths.size()))
    return widths[static_cast<std::size_t>(i)];
  return default_width;
}

const std::array<std::uint16_t, 224>* standard_font_widths(std::string_view base_font) {
  if (base_font.size() > 7 && base_font.find('+') == 6) base_font.remove_prefix(7);
  const std::string n = ascii_lower(strip_whitespace(to_valid_utf8(base_font)));
  for (const char* face : {"narrow", "condensed", "compressed", "black", "light"}) {
    if (n.find(face) != std::string::npos) return nullptr;
  }
  const bool bold = n.find("bold") != std::string::npos;
  const bool italic =
      n.find("italic") != std::string::npos || n.find("oblique") != std::string::npos;
  namespace sw = standard_widths;
  if (n.starts_with("helvetica") || n.starts_with("arial")) {
    if (bold) return italic ? &sw::kHelveticaBoldOblique : &sw::kHelveticaBold;
    return italic ? &sw::kHelveticaOblique : &sw::kHelvetica;
  }
  if (n.starts_with("times")) {
    if (bold) return italic ? &sw::kTimesBoldItalic : &sw::kTimesBold;
    return italic ? &sw::kTimesItalic : &sw::kTimesRoman;
  }
  if (n.starts_with("courier")) return &sw::kCourier;
  return nullptr;
}

std::string strip_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : utf8_code_points(text)) {
    if (!is_white_space(cp)) append_utf8(out, cp);
  }
  return out;
}

FontMetricsTable read_page_font_metrics(QPDFObjectHandle page) {
  FontMetricsTable table;
  auto listed = qpdf_call([&]() -> Result<std::vector<std::pair<std::string, QPDFObjectHandle>>> {
    std::vector<std::pair<std::string, QPDFObjectHandle>> fonts;
    std::set<std::string> seen;
    std::set<QPDFObjGen> visited;
    QPDFObjectHandle node = page;
    while (node.isDictionary()) {
      if (node.isIndirect() && !visited.insert(node.getObjGen()).second)
        return fail(AppError::pdf("loop"));
      QPDFObjectHandle resources = node.getKey("/Resources");
      QPDFObjectHandle font_dict =
          resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
      if (font_dict.isInitialized() && font_dict.isDictionary()) {
        for (const std::string& key : font_dict.getKeys()) {
          QPDFObjectHandle font = font_dict.getKey(key);
          if (!font.isDictionary()) continue;
          if (seen.insert(key).second) fonts.emplace_back(key.substr(1), font);
        }
      }
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect()) break;
      node = parent;
    }
    return fonts;
  });
  if (!listed) return table;
  for (auto& [key, font] : *listed) {
    auto m = qpdf_call([&]() { return font_metrics(font); });
    if (m && *m) table.emplace(key, std::move(**m));
  }
  return table;
}

}  // namespace quiva
