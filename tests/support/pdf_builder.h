// Small, readable PDF files written from text, with the cross-reference table computed: the
// objects go in as their bodies and come out numbered from 1, each at the offset the table
// gives. Header-only and free of the project's sources (the engine tests link no project
// library).
//
// Two levels: pdf_from_objects() writes any list of object bodies; build_pdf() lays out a
// document of pages (size, rotation, content stream, fonts, more resources and entries),
// an outline and an information dictionary on top of it. The named fixtures at the end are
// the documents the tests share, the broken ones included.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiva::testing_support {

// ---------------------------------------------------------------------------------------------
// Objects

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

// "N 0 R".
inline std::string ref(int object) { return std::to_string(object) + " 0 R"; }

// A number as a PDF writes it: whole numbers without a fraction, others with up to 4 places.
inline std::string pdf_number(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  return s;
}

// A PDF literal string: (text) with its backslashes and parentheses escaped.
inline std::string pdf_literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out + ")";
}

// ---------------------------------------------------------------------------------------------
// Documents

// The standard Helvetica, as most fixtures name it /F1.
inline const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

struct PdfPage {
  double width = 612;
  double height = 792;
  // The media box as written (e.g. "[200 200 812 992]"); [0 0 width height] when empty.
  std::string media_box;
  int rotate = 0;            // /Rotate, written when not 0
  std::string content;       // the content stream
  bool has_contents = true;  // false: the page has no /Contents (and `content` is not written)
  // More entries of the page dictionary, as they are (e.g. "/Rotate 90", "/CropBox [...]").
  std::string extra;
  // Whether the page has a /Resources dictionary (with the document's fonts).
  bool resources = true;
  // More entries of the page's /Resources dictionary, after /Font.
  std::string resources_extra;
};

// One outline item: a title and the page (0-based) it goes to through /Dest, or nowhere.
struct PdfOutlineItem {
  std::string title;
  std::optional<int> page;
  std::vector<PdfOutlineItem> children;
};

struct PdfDoc {
  std::vector<PdfPage> pages;
  // The fonts of every page's /Resources: resource name and font dictionary. Each is an
  // object of its own, numbered from 3 in this order.
  std::vector<std::pair<std::string, std::string>> fonts = {{"F1", kHelvetica}};
  // Objects numbered right after the fonts (a ToUnicode map, a shared image...); the first
  // gets number 3 + fonts.size().
  std::vector<std::string> shared_objects;
  // More entries of the Pages node (e.g. an inherited "/Rotate 90") and of the catalog.
  std::string pages_extra;
  std::string catalog_extra;
  std::vector<PdfOutlineItem> outline;
  // /Info entries, as key (without the slash) and text.
  std::vector<std::pair<std::string, std::string>> info;
  // Objects after everything else; the first gets number first_extra_object().
  std::vector<std::string> extra_objects;
  PdfLayout layout;

  // The object numbers of the layout: 1 catalog, 2 pages, the fonts, the shared objects, then
  // page and content (when it has one) of each page, the outline, the info dictionary and the
  // extra objects.
  int first_shared_object() const { return 3 + static_cast<int>(fonts.size()); }
  int page_object(std::size_t index) const {
    int n = first_shared_object() + static_cast<int>(shared_objects.size());
    for (std::size_t i = 0; i < index; ++i) n += pages[i].has_contents ? 2 : 1;
    return n;
  }
  int first_extra_object() const {
    return page_object(pages.size()) + outline_size(outline) + (outline.empty() ? 0 : 1) +
           (info.empty() ? 0 : 1);
  }

  static int outline_size(const std::vector<PdfOutlineItem>& items) {
    int n = 0;
    for (const auto& it : items) n += 1 + outline_size(it.children);
    return n;
  }
};

namespace pdf_builder_detail {

// Appends the items below `parent` (numbered from `next`), depth first.
inline void add_outline(const PdfDoc& doc, const std::vector<PdfOutlineItem>& items, int parent,
                        int& next, std::vector<std::string>& objects) {
  std::vector<int> numbers;
  int n = next;
  for (const auto& it : items) {
    numbers.push_back(n);
    n += 1 + PdfDoc::outline_size(it.children);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PdfOutlineItem& it = items[i];
    const int self = next++;
    std::string d = "<< /Title " + pdf_literal(it.title) + " /Parent " + ref(parent);
    if (i > 0) d += " /Prev " + ref(numbers[i - 1]);
    if (i + 1 < items.size()) d += " /Next " + ref(numbers[i + 1]);
    if (it.page)
      d += " /Dest [" + ref(doc.page_object(static_cast<std::size_t>(*it.page))) + " /Fit]";
    if (!it.children.empty()) {
      d += " /First " + ref(self + 1) + " /Last " +
           ref(self + 1 + PdfDoc::outline_size(it.children) -
               (1 + PdfDoc::outline_size(it.children.back().children))) +
           " /Count " + std::to_string(it.children.size());
    }
    objects.push_back(d + " >>");
    add_outline(doc, it.children, self, next, objects);
  }
}

}  // namespace pdf_builder_detail

inline std::string build_pdf(const PdfDoc& doc) {
  std::vector<std::string> objects;
  const int outline_root = doc.page_object(doc.pages.size());
  const int info_object =
      outline_root + (doc.outline.empty() ? 0 : 1 + PdfDoc::outline_size(doc.outline));

  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (!doc.outline.empty()) catalog += " /Outlines " + ref(outline_root);
  if (!doc.catalog_extra.empty()) catalog += " " + doc.catalog_extra;
  objects.push_back(catalog + " >>");

  std::string kids;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) kids += ref(doc.page_object(i)) + " ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(doc.pages.size()) + " " + doc.pages_extra + " >>");

  std::string font_dict;
  for (std::size_t i = 0; i < doc.fonts.size(); ++i) {
    objects.push_back(doc.fonts[i].second);
    font_dict += "/" + doc.fonts[i].first + " " + ref(3 + static_cast<int>(i)) + " ";
  }
  for (const auto& o : doc.shared_objects) objects.push_back(o);

  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    const PdfPage& p = doc.pages[i];
    std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox " +
        (p.media_box.empty() ? "[0 0 " + pdf_number(p.width) + " " + pdf_number(p.height) + "]"
                             : p.media_box);
    if (p.resources) {
      page += " /Resources << ";
      if (!font_dict.empty()) page += "/Font << " + font_dict + ">> ";
      if (!p.resources_extra.empty()) page += p.resources_extra + " ";
      page += ">>";
    }
    if (p.has_contents) page += " /Contents " + ref(doc.page_object(i) + 1);
    if (p.rotate != 0) page += " /Rotate " + std::to_string(p.rotate);
    if (!p.extra.empty()) page += " " + p.extra;
    objects.push_back(page + " >>");
    if (p.has_contents) objects.push_back(stream_object(p.content));
  }

  if (!doc.outline.empty()) {
    const int count = static_cast<int>(doc.outline.size());
    const int last = outline_root + 1 + PdfDoc::outline_size(doc.outline) -
                     (1 + PdfDoc::outline_size(doc.outline.back().children));
    objects.push_back("<< /Type /Outlines /First " + ref(outline_root + 1) + " /Last " + ref(last) +
                      " /Count " + std::to_string(count) + " >>");
    int next = outline_root + 1;
    pdf_builder_detail::add_outline(doc, doc.outline, outline_root, next, objects);
  }

  PdfLayout layout = doc.layout;
  if (!doc.info.empty()) {
    std::string info = "<<";
    for (const auto& [key, text] : doc.info) info += " /" + key + " " + pdf_literal(text);
    objects.push_back(info + " >>");
    layout.trailer_extra = "/Info " + ref(info_object) + " " + layout.trailer_extra;
  }
  for (const auto& o : doc.extra_objects) objects.push_back(o);
  return pdf_from_objects(objects, layout);
}

// ---------------------------------------------------------------------------------------------
// Named fixtures

// One page per content string, 200 x 100 points, Helvetica as /F1; `extra_resources` goes into
// each page's /Resources and `extra_objects` after the pages (the first is object
// first_extra_object(contents.size())). The engine tests start from it.
inline std::string pages_pdf(const std::vector<std::string>& contents,
                             const std::string& extra_resources = "",
                             const std::vector<std::string>& extra_objects = {}) {
  PdfDoc doc;
  for (const std::string& c : contents)
    doc.pages.push_back(
        {.width = 200, .height = 100, .content = c, .resources_extra = extra_resources});
  doc.extra_objects = extra_objects;
  return build_pdf(doc);
}

// The number the first extra object of pages_pdf gets.
inline int first_extra_object(std::size_t pages) { return static_cast<int>(4 + 2 * pages); }

// The width that tells page k (1-based) of flat_pdf apart: 100 + k points.
inline int page_width(int k) { return 100 + k; }

// A flat document of `n` pages; page k (1-based) has the media box [0 0 page_width(first+k-1)
// 200] and shows the text "Page {first+k-1}". `page_extra` adds entries to each page dictionary
// (such as "/Rotate 90"), `pages_extra` to the Pages node.
inline std::string flat_pdf(int n, const std::vector<std::string>& page_extra = {},
                            const std::string& pages_extra = "", int first = 1) {
  PdfDoc doc;
  doc.pages_extra = pages_extra;
  for (int k = 1; k <= n; ++k) {
    const int id = first + k - 1;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    doc.pages.push_back(
        {.width = static_cast<double>(page_width(id)),
         .height = 200,
         .content = "BT /F1 12 Tf 10 100 Td (Page " + std::to_string(id) + ") Tj ET",
         .extra = i < page_extra.size() ? page_extra[i] : ""});
  }
  return build_pdf(doc);
}

// A well-formed document with `pages` empty US Letter pages (no contents, no resources).
inline std::string simple_pdf(int pages = 1, const PdfLayout& layout = {.version = "1.4"}) {
  PdfDoc doc;
  doc.fonts.clear();
  doc.layout = layout;
  for (int i = 0; i < pages; ++i) doc.pages.push_back({.has_contents = false, .resources = false});
  return build_pdf(doc);
}

// One 200 x 200 page with a blue 50 x 50 square at its lower left, no fonts, and the given
// header version. Its trailer has no /ID.
inline std::string square_pdf(const std::string& version) {
  PdfDoc doc;
  doc.fonts.clear();
  doc.layout.version = version;
  doc.pages.push_back({.width = 200, .height = 200, .content = "0 0 1 rg 0 0 50 50 re f"});
  return build_pdf(doc);
}

}  // namespace quiva::testing_support
