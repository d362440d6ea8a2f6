#include "docx_writer.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <zip.h>

namespace quiva::docx {

namespace {

constexpr const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

constexpr const char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

constexpr const char kStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(</w:styles>)";

long twips(float points) { return std::lround(points * 20.0f); }
long emu(float points) { return std::lround(points * 12700.0f); }

std::string hex_color(std::uint32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

void append_run(std::string& out, const Run& run) {
  out += "<w:r><w:rPr>";
  if (!run.font.empty()) {
    const std::string f = xml_text(run.font);
    out += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f +
           "\" w:eastAsia=\"" + f + "\"/>";
  }
  if (run.bold) out += "<w:b/>";
  if (run.italic) out += "<w:i/>";
  if ((run.color & 0xFFFFFF) != 0) out += "<w:color w:val=\"" + hex_color(run.color) + "\"/>";
  const long half_points = std::max(2L, std::lround(run.size * 2.0f));
  out += "<w:sz w:val=\"" + std::to_string(half_points) + "\"/><w:szCs w:val=\"" +
         std::to_string(half_points) + "\"/>";
  out += "</w:rPr><w:t xml:space=\"preserve\">" + xml_text(run.text) + "</w:t></w:r>";
}

void append_picture(std::string& out, const Picture& picture, int id) {
  const std::string cx = std::to_string(emu(picture.width));
  const std::string cy = std::to_string(emu(picture.height));
  const std::string n = std::to_string(id);
  out +=
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
      "<wp:extent cx=\"" +
      cx + "\" cy=\"" + cy +
      "\"/>"
      "<wp:docPr id=\"" +
      n + "\" name=\"Picture " + n +
      "\"/>"
      "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
      n + "\" name=\"image" + n +
      ".png\"/>"
      "<pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"rIdImg" +
      n +
      "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
      "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
      cx + "\" cy=\"" + cy +
      "\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string section(const Page& page) {
  return "<w:sectPr><w:pgSz w:w=\"" + std::to_string(twips(page.width)) + "\" w:h=\"" +
         std::to_string(twips(page.height)) + "\"" +
         (page.width > page.height ? " w:orient=\"landscape\"" : "") + "/><w:pgMar w:top=\"" +
         std::to_string(twips(page.margin_top)) + "\" w:right=\"" +
         std::to_string(twips(page.margin_right)) + "\" w:bottom=\"" +
         std::to_string(twips(page.margin_bottom)) + "\" w:left=\"" +
         std::to_string(twips(page.margin_left)) +
         "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::string xml_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

tl::expected<std::string, std::string> build_docx(const std::vector<Page>& pages) {
  std::string body;
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
  std::vector<std::pair<std::string, const std::string*>> media;
  int picture_id = 0;

  for (std::size_t p = 0; p < pages.size(); ++p) {
    const Page& page = pages[p];
    const bool last_page = p + 1 == pages.size();
    std::vector<Paragraph> paragraphs = page.paragraphs;
    if (paragraphs.empty()) paragraphs.emplace_back();  // the section needs a paragraph
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      const Paragraph& para = paragraphs[i];
      body += "<w:p><w:pPr>";
      if (para.space_before > 0 || para.indent > 0) {
        if (para.space_before > 0)
          body += "<w:spacing w:before=\"" + std::to_string(twips(para.space_before)) + "\"/>";
        if (para.indent > 0)
          body += "<w:ind w:left=\"" + std::to_string(twips(para.indent)) + "\"/>";
      }
      // A page's last paragraph closes its section, except on the last page (the body's).
      if (!last_page && i + 1 == paragraphs.size()) body += section(page);
      body += "</w:pPr>";
      if (para.picture) {
        ++picture_id;
        const std::string name = "image" + std::to_string(picture_id) + ".png";
        media.emplace_back("word/media/" + name, &para.picture->png);
        rels += "<Relationship Id=\"rIdImg" + std::to_string(picture_id) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "image\" Target=\"media/" +
                name + "\"/>";
        append_picture(body, *para.picture, picture_id);
      }
      for (const Run& run : para.runs) append_run(body, run);
      body += "</w:p>";
    }
    if (last_page) body += section(page);
  }
  if (pages.empty()) body += "<w:p/>";
  rels += "</Relationships>";

  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
      R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)" +
      body + "</w:body></w:document>";

  // The archive is built in memory; the caller writes it out.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return tl::unexpected(std::string(zip_error_strerror(&error)));
  zip_source_keep(buffer);
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(buffer);
    return tl::unexpected(std::string(zip_error_strerror(&error)));
  }
  const auto add = [&](const std::string& name, const std::string& data, bool compress) -> bool {
    zip_source_t* src = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (src == nullptr) return false;
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      return false;
    }
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                             compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 6 : 0);
    return true;
  };
  const std::string content_types = kContentTypes, package_rels = kPackageRels, styles = kStyles;
  bool ok = add("[Content_Types].xml", content_types, true) &&
            add("_rels/.rels", package_rels, true) && add("word/document.xml", document, true) &&
            add("word/styles.xml", styles, true) && add("word/_rels/document.xml.rels", rels, true);
  for (const auto& [name, png] : media) ok = ok && add(name, *png, false);
  if (!ok) {
    std::string message = zip_strerror(archive.get());
    zip_source_free(buffer);
    return tl::unexpected(message);
  }
  if (zip_close(archive.get()) != 0) {
    std::string message = zip_strerror(archive.get());
    zip_source_free(buffer);
    return tl::unexpected(message);
  }
  archive.release();

  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) bytes.clear();
  }
  zip_source_free(buffer);
  if (bytes.empty()) return tl::unexpected(std::string("cannot read the archive back"));
  return bytes;
}

}  // namespace quiva::docx
