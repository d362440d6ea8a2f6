// pdf_to_docx: the converter's exit status, output file and JSON answer turned into the reply
// (with stand-in converters), and the real pdf2docx-convert read back by unzip, python-docx and,
// when installed, LibreOffice.
#include "pdf/convert/docx_export.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/engine/pdfium.h"
#include "pdf/render/png_encode.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::have_tool;
using testing_support::quote;
using testing_support::read_file;
using testing_support::run_shell;
using testing_support::ScratchDir;

// A stand-in converter: a shell script with this body.
std::string script(const ScratchDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(DocxConverterAnswers, BecomeTheReply) {
  ScratchDir dir;
  const std::string in = dir.write("in.pdf", "%PDF-1.4\n");
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    std::string code, message;
  } cases[] = {
      {"writes the file", "printf 'PK' > \"$2\"", true, "", ""},
      {"exit 0 without a file", "exit 0", false, "docx_not_created",
       "Il file DOCX non è stato creato"},
      {"permission denied",
       "echo '{\"error\": \"[Errno 13] Permission denied: \\\"x.docx\\\"\"}'; exit 1", false, "pdf",
       "Impossibile scrivere il file. Chiudi il documento se è aperto in Word e riprova."},
      {"its own error", "printf '{\"error\":\"Pagina 3 illeggibile\"}'; exit 2", false, "pdf",
       "Pagina 3 illeggibile"},
      {"logs before the JSON, with stderr",
       "echo log; echo '{\"error\":\"x\"}'; echo bad >&2; exit 1", false, "pdf",
       "Conversione fallita: bad\n"},
      {"logs before the JSON, no stderr", "echo log; echo '{\"error\":\"x\"}'; exit 1", false,
       "pdf", "Conversione fallita: log\n{\"error\":\"x\"}\n"},
      {"error not a string", "echo '{\"error\":3}'; exit 1", false, "pdf",
       "Conversione fallita: {\"error\":3}\n"},
      {"killed", "kill -9 $$", false, "pdf",
       "Conversione fallita: il convertitore è stato terminato dal segnale 9"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / ("out" + std::to_string(n) + ".docx");
    const std::string converter = script(dir, "conv" + std::to_string(n++), c.body);
    auto r = run_docx_converter(converter, in, out);
    ASSERT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().message());
    if (!c.ok) {
      EXPECT_EQ(r.error().code(), c.code);
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
}

// The converter runs in the output's folder with the two paths as its arguments; an older file
// that it does not replace is reported as not created, and kept.
TEST(DocxConverterAnswers, ArgumentsFolderAndAnOlderFile) {
  ScratchDir dir;
  const std::string in = dir.write("in.pdf", "%PDF-1.4\n");
  fs::create_directories(dir.path() / "out");
  const std::string out = dir / "out/result.docx";
  const std::string converter = script(
      dir, "conv", "{ pwd; echo \"$1\"; echo \"$2\"; } > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"");
  ASSERT_TRUE(run_docx_converter(converter, in, out).has_value());
  EXPECT_EQ(read_file(out), dir.str("out") + "\n" + in + "\n" + out + "\n");

  const std::string lazy = script(dir, "lazy", "exit 0");
  auto r = run_docx_converter(lazy, in, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "docx_not_created");
  EXPECT_TRUE(fs::exists(out));
}

TEST(DocxConverter, IsFoundBesideTheExecutable) {
  const auto found = locate_docx_converter();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, std::string(QUIVA_BIN_DIR) + "/pdf2docx-convert");
}

TEST(DocxConverter, ChecksComeFirst) {
  ScratchDir dir;
  auto r = pdf_to_docx(dir / "missing.pdf", dir / "out.docx");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "file_not_found");
  EXPECT_EQ(r.error().message(), dir / "missing.pdf");
  r = pdf_to_docx("/etc/hostname", dir / "out.docx");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind("Accesso negato", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// The real converter

bool have_python_docx() { return run_shell("/usr/bin/python3 -c 'import docx' 2>/dev/null").ok(); }

// Two pages of text in three styles and a picture, then a page that is only a picture (a scan).
std::string sample_pdf() {
  using testing_support::pdf_from_objects;
  using testing_support::stream_object;
  // A 4 x 4 red picture, uncompressed.
  std::string pixels;
  for (int i = 0; i < 16; ++i) pixels += "\xC8\x1E\x1E";
  const std::string image =
      stream_object(pixels,
                    "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace "
                    "/DeviceRGB /BitsPerComponent 8");
  const std::string fonts =
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> "
      "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >> >>";
  const std::string page1 =
      "BT /F2 20 Tf 72 720 Td (Quarterly report) Tj ET "
      "BT /F1 12 Tf 72 680 Td (The first paragraph tells the story.) Tj ET "
      "BT 1 0 0 rg /F3 12 Tf 72 640 Td (A red italic remark.) Tj ET "
      "q 100 0 0 100 72 400 cm /Im0 Do Q";
  const std::string page2 = "BT /F1 14 Tf 50 300 Td (Second page text) Tj ET";
  const std::string page3 = "q 300 0 0 200 0 0 cm /Im0 Do Q";
  const auto page = [&](const std::string& box, int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << " + fonts +
           " /XObject << /Im0 3 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>";
  };
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      image,
      page("[0 0 612 792]", 5),
      stream_object(page1),
      page("[0 0 842 595]", 7),
      stream_object(page2),
      page("[0 0 300 200]", 9),
      stream_object(page3),
  });
}

class RealConverter : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(std::string(QUIVA_BIN_DIR) + "/libpdfium.so")) {
      GTEST_SKIP() << "libpdfium.so is not built yet in " << QUIVA_BIN_DIR;
    }
    in = dir.write("report.pdf", sample_pdf());
  }
  ScratchDir dir;
  std::string in;
};

TEST_F(RealConverter, WritesAGenuineWordDocument) {
  const std::string out = dir / "report.docx";
  auto r = pdf_to_docx(in, out);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  if (have_tool("unzip")) {
    const auto t = run_shell("unzip -t " + quote(out));
    EXPECT_TRUE(t.ok()) << t.output;
    EXPECT_NE(t.output.find("word/document.xml"), std::string::npos);
    EXPECT_NE(t.output.find("word/media/image"), std::string::npos);
  }
  if (!have_python_docx()) GTEST_SKIP() << "python3-docx is not installed";
  const auto py = run_shell(
      "/usr/bin/python3 -c '\n"
      "import docx, sys\n"
      "d = docx.Document(sys.argv[1])\n"
      "for p in d.paragraphs:\n"
      "    if p.text:\n"
      "        r = p.runs[0]\n"
      "        print(repr(p.text), r.font.name, r.font.size.pt, bool(r.bold), bool(r.italic),\n"
      "              r.font.color.rgb)\n"
      "print(\"pictures\", len(d.inline_shapes))\n"
      "for s in d.sections:\n"
      "    print(\"section\", round(s.page_width.pt), round(s.page_height.pt))\n"
      "' " +
      quote(out));
  ASSERT_TRUE(py.ok()) << py.output;
  EXPECT_EQ(py.output,
            "'Quarterly report' Helvetica 20.0 True False None\n"
            "'The first paragraph tells the story.' Helvetica 12.0 False False None\n"
            "'A red italic remark.' Times 12.0 False True FF0000\n"
            "'Second page text' Helvetica 14.0 False False None\n"
            "pictures 2\n"
            "section 612 792\n"
            "section 842 595\n"
            "section 300 200\n");
}

// LibreOffice reads the document back to the same text (when it is installed).
TEST_F(RealConverter, LibreOfficeReadsTheSameText) {
  if (!have_tool("libreoffice") || !have_tool("pdftotext")) {
    GTEST_SKIP() << "libreoffice-writer or pdftotext is not installed";
  }
  const std::string out = dir / "report.docx";
  ASSERT_TRUE(pdf_to_docx(in, out).has_value());
  const auto lo = run_shell("cd " + quote(dir.str()) + " && HOME=" + quote(dir.str()) +
                            " libreoffice --headless --convert-to pdf --outdir back " + quote(out));
  ASSERT_TRUE(lo.ok()) << lo.output;
  const auto words = [&](const std::string& pdf) {
    std::string text = run_shell("pdftotext " + quote(pdf) + " -").output;
    std::string squeezed;
    for (char c : text) {
      const bool space = c == ' ' || c == '\n' || c == '\f' || c == '\r';
      if (space && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += space ? ' ' : c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
  };
  EXPECT_EQ(words(dir / "back/report.pdf"), words(in));
}

// The message of pdf_to_docx(in, out) called as the user "nobody" (the superuser writes into
// read-only folders), in a child process of this test; "" for a success.
std::string docx_message_as_nobody(const std::string& in, const std::string& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string message = "could not become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      auto r = pdf_to_docx(in, out);
      message = r ? "" : r.error().message();
    }
    (void)!::write(pipe_fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return message;
}

// A folder the user may not write: the converter's error becomes the advice to close the file.
TEST_F(RealConverter, ReadOnlyFolderGivesTheAdvice) {
  const fs::path locked = dir.make_dir("locked");
  ::chmod(locked.c_str(), 0555);
  const std::string out = (locked / "report.docx").string();
  std::string message;
  if (::geteuid() == 0) {
    // The child, as nobody, reaches the input and the folder.
    ::chmod(dir.str().c_str(), 0755);
    ::chmod(in.c_str(), 0644);
    message = docx_message_as_nobody(in, out);
  } else {
    auto r = pdf_to_docx(in, out);
    message = r ? "" : r.error().message();
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(message,
            "Impossibile scrivere il file. Chiudi il documento se è aperto in Word e riprova.");
  EXPECT_FALSE(fs::exists(out));
}

// A file the engine refuses: the converter's own error text.
TEST_F(RealConverter, UnreadableInputIsTheConvertersError) {
  const std::string junk = dir.write("junk.pdf", "no pdf here");
  auto r = pdf_to_docx(junk, dir / "junk.docx");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "pdf");
  EXPECT_FALSE(r.error().message().empty());
  EXPECT_FALSE(fs::exists(dir / "junk.docx"));
}

}  // namespace
}  // namespace quiva
