// The system's fonts for PDFium, found through fontconfig and read on the host. The sandbox
// reads no files: PDFium reaches the fonts through an FPDF_SYSFONTINFO whose functions are
// host functions (sandbox.cpp installs it in every instance), and a font's bytes are copied
// into sandbox memory only when PDFium asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine::fonts {

// PDFium's charset numbers (FXFONT_*_CHARSET), as MapFont receives them.
constexpr int kCharsetAnsi = 0;
constexpr int kCharsetDefault = 1;
constexpr int kCharsetSymbol = 2;
constexpr int kCharsetShiftJis = 128;
constexpr int kCharsetHangul = 129;
constexpr int kCharsetJohab = 130;
constexpr int kCharsetGb2312 = 134;
constexpr int kCharsetBig5 = 136;

// The pitch-and-family bits of MapFont (FXFONT_FF_*).
constexpr int kPitchFixed = 0x01;
constexpr int kFamilyRoman = 0x10;
constexpr int kFamilyScript = 0x40;

// One face of a font file.
struct Face {
  std::string path;
  uint32_t index = 0;  // the face in a collection (.ttc), 0 otherwise
  std::string family;  // as GetFaceName answers it
  int charset = 0;     // as GetFontCharset answers it
};

struct Request {
  int weight = 400;  // 100..900; 0 means normal
  bool italic = false;
  int charset = kCharsetAnsi;
  int pitch_family = 0;
  std::string face;  // the name PDFium looks for ("Helvetica-Bold", "MS-Mincho", "Calibri")
};

// The best installed TrueType or OpenType face for the request: the named family or a font
// fontconfig puts in its place (Arial -> Liberation Sans, Calibri -> Carlito), else a font of
// the same kind (serif, sans, monospace). A request for a language's charset (Japanese,
// Greek, Cyrillic...) only ever gets a face that covers that language. False when nothing
// fits. Results are cached for the life of the process.
bool map_font(const Request& request, Face* out);

// The face of exactly the named family (blanks and case aside), without substitutes.
bool font_by_family(const std::string& family, Face* out);

// The family names PDFium may treat as installed, each with its charset: every installed
// family with a Latin (ASCII) name, and the common document font names that resolve to a
// metric-compatible installed font. Computed once per process.
const std::vector<std::pair<std::string, int>>& installed_families();

// GetFontData for a face: table 0 is the face's data (in a collection, from the face's own
// offset to the end of the file), 'ttcf' the whole collection (0 for a lone face), any other
// tag that table of the face. Returns the size of the data, 0 when there is none or the file
// cannot be read; when `buffer` is given it receives the first min(size, capacity) bytes.
size_t font_data(const Face& face, uint32_t table, uint8_t* buffer, size_t capacity);

}  // namespace engine::fonts
