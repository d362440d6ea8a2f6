// Small PDF files written from text, with the cross-reference table computed: the objects go
// in as their bodies and come out numbered from 1, each at the offset the table gives.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace quiva::testing_support {

struct PdfLayout {
  std::string version = "1.7";  // of the %PDF- header
  int root = 1;                 // object number of the catalog
  // Added to every offset of the cross-reference table, to break it on purpose.
  long xref_shift = 0;
  // More entries of the trailer dictionary, as they are (a broken entry breaks the trailer).
  std::string trailer_extra;
};

// objects[i] is the body of object i + 1 ("<< ... >>", or a stream with its dictionary).
inline std::string pdf_from_objects(const std::vector<std::string>& objects,
                                    const PdfLayout& layout = {}) {
  std::string out = "%PDF-" + layout.version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    const long shifted = static_cast<long>(off) + layout.xref_shift;
    std::snprintf(line, sizeof line, "%010ld 00000 n \n", shifted);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
         std::to_string(layout.root) + " 0 R " + layout.trailer_extra + ">>\n";
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A stream object holding `data`; `dict_entries` go into its dictionary before /Length.
inline std::string stream_object(const std::string& data, const std::string& dict_entries = "") {
  return "<< " + (dict_entries.empty() ? "" : dict_entries + " ") + "/Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace quiva::testing_support
