// The pages-and-fonts PDF most engine tests start from, written from text templates.
#pragma once

#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace engine_test {

// One page per content string, 200 x 100 points, Helvetica as /F1.
inline std::string pages_pdf(const std::vector<std::string>& contents,
                             const std::string& extra_resources = "",
                             const std::vector<std::string>& extra_objects = {}) {
  std::vector<std::string> objs;
  const int first_page = 4;
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                 " >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < contents.size(); ++i) {
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                   std::to_string(first_page + 2 * i + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> " + extra_resources + " >> >>");
    objs.push_back(quiva::testing_support::stream_object(contents[i]));
  }
  for (const auto& o : extra_objects) objs.push_back(o);
  return quiva::testing_support::pdf_from_objects(objs);
}

// The number the first extra object of pages_pdf gets.
inline int first_extra_object(size_t pages) { return static_cast<int>(4 + 2 * pages); }

}  // namespace engine_test
