// Small PDFs written from text templates, with the cross-reference offsets computed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace engine_test {

// objects[i] is the body of object i+1 ("<< ... >>" or a stream with its dictionary).
inline std::string build_pdf(const std::vector<std::string>& objects, int root = 1) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
         std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string stream(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// One page per content string, 200 x 100 points, Helvetica as /F1.
inline std::string pages_pdf(const std::vector<std::string>& contents,
                             const std::string& extra_resources = "",
                             const std::vector<std::string>& extra_objects = {}) {
  std::vector<std::string> objs;
  const int first_page = 4;
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i)
    kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                 " >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < contents.size(); ++i) {
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                   std::to_string(first_page + 2 * i + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> " +
                   extra_resources + " >> >>");
    objs.push_back(stream("", contents[i]));
  }
  for (const auto& o : extra_objects) objs.push_back(o);
  return build_pdf(objs);
}

// The number the first extra object of pages_pdf gets.
inline int first_extra_object(size_t pages) { return static_cast<int>(4 + 2 * pages); }

}  // namespace engine_test
