// Fonts for text that we draw, and the widths of the fonts a page already uses.
//
// add_font_object gives a font dictionary for a family name: the fourteen standard names become
// Type1 fonts without a font file; the Windows families ("Arial", "Georgia-Bold", "Impact", ...)
// become TrueType fonts whose file is embedded whole, found through fontconfig: the family
// itself or a metric-compatible substitute (Liberation Sans or Arimo for Arial, Gelasio for
// Georgia), TrueType outlines only; anything else, or a family that resolves to no acceptable
// file, becomes Helvetica.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

namespace quiva {

// One of the twelve standard names for a family ("Times" or "Times-Roman" give Times,
// "Courier" Courier, anything else or none Helvetica) and its style.
const char* standard_font_name(const std::optional<std::string>& family, bool bold, bool italic);

// Whether `name` is one of the fourteen standard font names (exact comparison).
bool is_standard_font_name(std::string_view name);

// A TrueType file that stands for a Windows family name of add_font_object.
struct SystemFontFile {
  std::string path;
  std::string family;  // the family fontconfig matched
  std::string bytes;   // the whole file
};

// The file for a Windows family name ("Arial-BoldItalic"), or nullopt when the name is not one
// of them or no acceptable file is installed.
std::optional<SystemFontFile> find_system_font(std::string_view family);

// Adds the font dictionary for `family` (and, for an embedded font, its file stream and
// descriptor) as new objects and returns the font dictionary. Never fails.
QPDFObjectHandle add_font_object(QPDF& pdf, std::string_view family);

// Glyph widths of one font, in thousandths of the font size.
struct FontMetrics {
  bool composite = false;  // Type0: codes are two bytes
  float default_width = 0;
  long long first_char = 0;
  std::vector<float> widths;                            // simple fonts, from first_char
  std::unordered_map<std::uint32_t, float> cid_widths;  // composite fonts, by code
  // How far the glyphs reach above and below the baseline, in thousandths of the font size,
  // from the font descriptor's /Ascent and /Descent (the standard fonts' own for those without
  // one); 0 where the font does not say.
  float ascent = 0;
  float descent = 0;

  float width_of(std::uint32_t code) const;
};

// Font resource name (without the slash) -> widths.
using FontMetricsTable = std::unordered_map<std::string, FontMetrics>;

// One of the nine standard width tables for a /BaseFont name ("Helvetica", "ABCDEF+Arial,Bold",
// "Times-Italic", "Courier-Bold"...), or null (narrow, condensed, light or black faces,
// other families).
const std::array<std::uint16_t, 224>* standard_font_widths(std::string_view base_font);

// The text without its Unicode White_Space characters (anywhere).
std::string strip_whitespace(std::string_view text);

// The widths of the fonts `page` can use (its own resources and those inherited through the page
// tree, the nearer level winning). Never fails: a font that cannot be measured is left out, an
// unreadable page tree gives an empty table.
FontMetricsTable read_page_font_metrics(QPDFObjectHandle page);

}  // namespace quiva
