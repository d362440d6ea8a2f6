// The OCR helper program on a scan made here: a text PDF rasterised by pdftoppm at 150 dpi and
// wrapped page by page into a PDF by images_to_pdf (the third page's image lies on its side and
// the page's /Rotate 90 shows it upright). The output's text (pdftotext) holds the words at the
// places of the source's words, its invisible font shows in pdffonts, the pages render exactly
// as the input's, the page content streams are kept byte for byte, and the JSON lines follow
// the protocol. The program's failures come as an error line and exit code 1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/convert/images_to_pdf.h"
#include "pdf/ocr/ocr.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quiva::testing_support;

const std::string kHelper = std::string(QUIVA_BIN_DIR) + "/ocr-process";

// A PDF from bodies of objects 1..n (object 1 the catalog).
std::string write_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Pages of Helvetica 20 lines on US Letter; a page's /Rotate when given.
std::string text_pdf(const std::vector<std::vector<std::string>>& pages,
                     const std::vector<int>& rotations) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::string text;
    for (std::size_t i = 0; i < pages[p].size(); ++i)
      text += "BT /F1 20 Tf 72 " + std::to_string(692 - 40 * static_cast<int>(i)) + " Td (" +
              pages[p][i] + ") Tj ET\n";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                      "endstream");
    const std::string rotate =
        rotations[p] != 0 ? " /Rotate " + std::to_string(rotations[p]) : std::string();
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(objects.size()) + " 0 R" + rotate + " >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return write_pdf(objects);
}

struct Box {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// The words of page `page` (1-based) as pdftotext -bbox gives them, by text (the first of each).
std::map<std::string, Box> word_boxes(const fs::path& pdf, int page) {
  const auto run = run_program("pdftotext", {"-bbox", "-f", std::to_string(page), "-l",
                                             std::to_string(page), pdf.string(), "-"});
  std::map<std::string, Box> words;
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), word), end; it != end; ++it) {
    const auto& m = *it;
    words.emplace(m[5].str(), Box{std::stod(m[1].str()), std::stod(m[2].str()),
                                  std::stod(m[3].str()), std::stod(m[4].str())});
  }
  return words;
}

std::string page_text(const fs::path& pdf, int page) {
  return run_program("pdftotext",
                     {"-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"})
      .output;
}

class OcrProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    const std::vector<std::vector<std::string>> lines = {
        {"The quick brown fox jumps", "over the lazy dog"},
        {"Searchable scanned pages", "keep every picture"},
        {"Invisible text layer", "above the image"},
    };
    // The source as a reader sees it; and a copy whose third page lies on its side, which the
    // scanner's image shows and /Rotate 90 turns upright again.
    write_file(path("source.pdf"), text_pdf(lines, {0, 0, 0}));
    write_file(path("sideways.pdf"), text_pdf(lines, {0, 0, 270}));
    ASSERT_TRUE(run_program("pdftoppm", {"-r", "150", "-png", path("sideways.pdf").string(),
                                         path("raster").string()})
                    .ok());
    // One page per picture, a point a pixel; then the third page turned upright.
    std::vector<std::string> images;
    for (int i = 1; i <= 3; ++i)
      images.push_back(path("raster-" + std::to_string(i) + ".png").string());
    auto made = quiva::images_to_pdf(images, path("wrapped.pdf").string(), "auto", 0);
    ASSERT_TRUE(made) << made.error().message();
    {
      QPDF wrapped;
      wrapped.processFile(path("wrapped.pdf").c_str());
      QPDFObjectHandle third = wrapped.getAllPages().at(2);
      third.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
      QPDFWriter writer(wrapped, path("scan.pdf").c_str());
      writer.write();
    }
    run_ = new RunResult(run_program(
        kHelper,
        {path("scan.pdf").string(), path("out.pdf").string(), "--lang", "eng", "--dpi", "150"},
        {.stderr_to = Stderr::kDiscarded}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }
  static fs::path path(const std::string& name) { return dir_->path() / name; }

  static ScratchDir* dir_;
  static RunResult* run_;
};

ScratchDir* OcrProcess::dir_ = nullptr;
RunResult* OcrProcess::run_ = nullptr;

TEST_F(OcrProcess, ReportsEachPageThenTheResultAsJsonLines) {
  ASSERT_EQ(run_->status, 0) << run_->output;
  std::vector<json> lines;
  for (const std::string& line : run_->lines) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 4u) << run_->output;
  for (std::size_t i = 0; i < 3; ++i) {
    const json& p = lines[i]["progress"];
    EXPECT_EQ(p["current_page"], i + 1);
    EXPECT_EQ(p["total_pages"], 3);
    EXPECT_TRUE(p["status"].is_string());
  }
  EXPECT_EQ(lines[3], (json{{"success", true},
                            {"pages_processed", 3},
                            {"output_path", fs::canonical(path("out.pdf")).string()}}));
}

TEST_F(OcrProcess, TheWordsAreFoundWhereTheSourceShowsThem) {
  ASSERT_EQ(run_->status, 0);
  const std::vector<std::vector<std::string>> expected = {{"quick", "brown", "jumps", "lazy"},
                                                          {"Searchable", "scanned", "picture"},
                                                          {"Invisible", "layer", "image"}};
  for (int page = 1; page <= 3; ++page) {
    const std::string text = page_text(path("out.pdf"), page);
    for (const std::string& word : expected[page - 1])
      EXPECT_NE(text.find(word), std::string::npos) << "page " << page << ": " << text;
    // Boxes: the source's words, in the upright page, within a few of the source's points (a
    // point of the source is 150/72 points of the scan, whose pages count a pixel a point).
    const double k = 150.0 / 72.0;
    const auto source = word_boxes(path("source.pdf"), page);
    const auto found = word_boxes(path("out.pdf"), page);
    for (const std::string& word : expected[page - 1]) {
      ASSERT_TRUE(source.count(word) && found.count(word)) << word;
      const Box& a = source.at(word);
      const Box& b = found.at(word);
      EXPECT_NEAR(a.x_min, b.x_min / k, 4) << "page " << page << " " << word;
      EXPECT_NEAR(a.x_max, b.x_max / k, 4) << "page " << page << " " << word;
      EXPECT_NEAR((a.y_min + a.y_max) / 2, (b.y_min + b.y_max) / 2 / k, 6)
          << "page " << page << " " << word;
    }
  }
}

TEST_F(OcrProcess, TheInvisibleFontIsListedAndThePagesLookAsBefore) {
  ASSERT_EQ(run_->status, 0);
  const auto fonts = run_program("pdffonts", {path("out.pdf").string()});
  EXPECT_TRUE(std::regex_search(fonts.output, std::regex(R"(Helvetica\s+Type 1\s+WinAnsi\s+no)")))
      << fonts.output;
  for (const char* name : {"scan.pdf", "out.pdf"}) {
    ASSERT_TRUE(run_program("pdftoppm", {"-r", "50", "-gray", path(name).string(),
                                         path(std::string("look-") + name).string()})
                    .ok());
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string suffix = "-" + std::to_string(i) + ".pgm";
    EXPECT_EQ(read_file(path("look-scan.pdf" + suffix)), read_file(path("look-out.pdf" + suffix)))
        << "page " << i;
  }
}

TEST_F(OcrProcess, KeepsEachPageContentStreamByteForByteInsideSaveAndRestore) {
  ASSERT_EQ(run_->status, 0);
  QPDF in;
  in.processFile(path("scan.pdf").c_str());
  QPDF out;
  out.processFile(path("out.pdf").c_str());
  auto before = in.getAllPages();
  auto after = out.getAllPages();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    QPDFObjectHandle contents = after[i].getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 4);
    EXPECT_EQ(contents.getArrayItem(0).getStreamData(qpdf_dl_all)->getSize(), 2u);
    const auto kept = contents.getArrayItem(1).getRawStreamData();
    const auto old = before[i].getKey("/Contents").getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->getBuffer()), kept->getSize()),
              std::string(reinterpret_cast<const char*>(old->getBuffer()), old->getSize()));
    const auto layer = contents.getArrayItem(3).getStreamData(qpdf_dl_all);
    const std::string ops(reinterpret_cast<const char*>(layer->getBuffer()), layer->getSize());
    EXPECT_NE(ops.find("3 Tr"), std::string::npos) << ops;
  }
}

// The command runs the helper found beside this test program, as beside the application.
TEST_F(OcrProcess, TheCommandRelaysEachPageAsItIsDoneAndRepliesTheResult) {
  const fs::path output = path("command-out.pdf");
  write_file(output, "an old file in the way");
  std::vector<nlohmann::ordered_json> events;
  std::vector<bool> written_then;
  const quiva::ProgressSink sink([&](const std::string& name, const nlohmann::ordered_json& p) {
    EXPECT_EQ(name, "ocr-progress");
    events.push_back(p);
    written_then.push_back(fs::exists(output));
  });
  auto result = quiva::ocr_pdf(sink, path("scan.pdf").string(), output.string(), " eng ");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->pages_processed, 3u);
  EXPECT_EQ(result->output_path, fs::canonical(output).string());
  ASSERT_EQ(events.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i]["current_page"], i + 1);
    EXPECT_EQ(events[i]["total_pages"], 3);
    // Each page's event came while the helper still worked: the old file was gone and the new
    // one not yet written.
    EXPECT_FALSE(written_then[i]) << i;
  }
  EXPECT_EQ(events[3],
            (nlohmann::ordered_json{
                {"current_page", 3}, {"total_pages", 3}, {"status", "OCR completato!"}}));
  EXPECT_NE(page_text(output, 1).find("quick"), std::string::npos);
}

TEST(OcrProcessFailures, AnErrorLineAndExitOne) {
  ScratchDir dir;
  const fs::path pdf = dir.path() / "a.pdf";
  write_file(pdf, text_pdf({{"Hello"}}, {0}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{(dir.path() / "missing.pdf").string(), (dir.path() / "o.pdf").string()}, ""},
      {{pdf.string(), (dir.path() / "o.pdf").string(), "--lang", "zzz"}, "tesseract-ocr"},
  };
  for (const Case& c : cases) {
    const auto run = run_program(kHelper, c.args, {.stderr_to = Stderr::kDiscarded});
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_EQ(run.lines.size(), 1u) << run.output;
    const json line = json::parse(run.lines[0]);
    ASSERT_TRUE(line["error"].is_string()) << run.output;
    EXPECT_NE(line["error"].get<std::string>().find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir.path() / "o.pdf"));
  }
  EXPECT_EQ(run_program(kHelper, {pdf.string()}, {.stderr_to = Stderr::kDiscarded}).status, 2);
}

}  // namespace
