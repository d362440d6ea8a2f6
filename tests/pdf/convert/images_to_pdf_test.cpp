// images_to_pdf: page sizes and placement, JPEG files embedded as they are (with the colour
// space of their components) and everything else re-encoded, read back with poppler's tools and
// the object library.
#include "pdf/convert/images_to_pdf.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "pdf/objects/qpdf_util.h"  // first: QPDF's PointerHolder mode

#include <qpdf/QPDF.hh>

#include "pdf/render/png_encode.h"
#include "support/test_files.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::have_tool;
using testing_support::quote;
using testing_support::read_file;
using testing_support::run_shell;
using testing_support::ScratchDir;

// A w x h picture with half-transparent pixels as PNG.
std::string png_bytes(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200, rgba[i + 1] = 30, rgba[i + 2] = 30, rgba[i + 3] = (i / 4) % 2 ? 128 : 255;
  }
  auto png = encode_png_rgba(rgba.data(), w, h, std::size_t{w} * 4);
  return std::string(png->begin(), png->end());
}

// A w x h JPEG of `components` (1 grey, 3 RGB, 4 CMYK with libjpeg's Adobe marker).
std::string jpeg_bytes(std::uint32_t w, std::uint32_t h, int components) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t{w} * components, 90);
  while (info.next_scanline < h) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

// The text with every run of spaces made one space, for poppler's aligned columns.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::shared_ptr<QPDF> load(const std::string& path) {
  auto pdf = std::make_shared<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

QPDFObjectHandle first_image(QPDF& pdf, int page) {
  QPDFObjectHandle p = pdf.getAllPages().at(static_cast<std::size_t>(page));
  return p.getKey("/Resources").getKey("/XObject").getKey("/Im0");
}

TEST(ImagePlacement, PageSizesAndCentring) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    const char* paper;
    float margin;
    ImagePlacement expected;
  } cases[] = {
      {"auto without margin", 800, 600, "auto", 0, {800, 600, 0, 0, 800, 600}},
      {"auto with margin", 800, 600, "auto", 36, {872, 672, 36, 36, 800, 600}},
      {"wide on A4", 1000, 500, "a4", 36, {595.28f, 841.89f, 36, 290.125f, 523.28f, 261.64f}},
      {"capital Letter means A4",
       1000,
       500,
       "Letter",
       36,
       {595.28f, 841.89f, 36, 290.125f, 523.28f, 261.64f}},
      {"letter", 100, 100, "letter", 0, {612, 792, 0, 90, 612, 612}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImagePlacement p = place_image(c.w, c.h, c.paper, c.margin);
    EXPECT_FLOAT_EQ(p.page_width, c.expected.page_width);
    EXPECT_FLOAT_EQ(p.page_height, c.expected.page_height);
    EXPECT_FLOAT_EQ(p.x, c.expected.x);
    EXPECT_FLOAT_EQ(p.y, c.expected.y);
    EXPECT_FLOAT_EQ(p.width, c.expected.width);
    EXPECT_FLOAT_EQ(p.height, c.expected.height);
  }
}

class ImagesToPdf : public testing::Test {
 protected:
  ScratchDir dir;
};

// JPEG files go in byte for byte, PNG (and a PNG named .jpg, and a JPEG cut short, which the
// decoder only warns about) are decoded and stored as RGB;
// pdfimages and pdfinfo see what the pages promise.
TEST_F(ImagesToPdf, JpegPassedThroughOthersReencoded) {
  const std::string rgb = jpeg_bytes(80, 40, 3);
  const std::string grey = jpeg_bytes(30, 30, 1);
  const std::string cmyk = jpeg_bytes(20, 10, 4);
  const std::vector<std::string> paths = {
      dir.write("photo.JPG", rgb),
      dir.write("grey.jpeg", grey),
      dir.write("print.jpg", cmyk),
      dir.write("alpha.png", png_bytes(50, 20)),
      dir.write("fake.jpg", png_bytes(10, 10)),
      dir.write("cut.jpg", rgb.substr(0, rgb.size() - 10)),
  };
  const auto made = images_to_pdf(paths, dir / "out.pdf", "auto", 0);
  ASSERT_TRUE(made.has_value()) << made.error().message();

  auto pdf = load(dir / "out.pdf");
  ASSERT_EQ(pdf->getAllPages().size(), 6u);
  EXPECT_EQ(pdf->getPDFVersion(), "1.5");
  struct Expect {
    const char* space;
    const char* filter;  // "" for none or Flate
    const std::string* raw;
  } expected[] = {{"/DeviceRGB", "/DCTDecode", &rgb},      {"/DeviceGray", "/DCTDecode", &grey},
                  {"/DeviceCMYK", "/DCTDecode", &cmyk},    {"/DeviceRGB", "/FlateDecode", nullptr},
                  {"/DeviceRGB", "/FlateDecode", nullptr}, {"/DeviceRGB", "/FlateDecode", nullptr}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(paths[static_cast<std::size_t>(i)]);
    QPDFObjectHandle image = first_image(*pdf, i);
    QPDFObjectHandle dict = image.getDict();
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), expected[i].space);
    EXPECT_EQ(dict.getKey("/Filter").getName(), expected[i].filter);
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    if (expected[i].raw != nullptr) {
      auto data = image.getRawStreamData();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                *expected[i].raw);
    } else {
      // RGB samples, the alpha channel dropped.
      auto data = image.getStreamData(qpdf_dl_all);
      EXPECT_EQ(data->getSize(),
                static_cast<std::size_t>(dict.getKey("/Width").getIntValue() *
                                         dict.getKey("/Height").getIntValue() * 3));
      if (i < 5) EXPECT_EQ(data->getBuffer()[0], 200);  // the PNG's red
      EXPECT_FALSE(dict.hasKey("/SMask"));
    }
  }
  // libjpeg writes CMYK with the Adobe marker: inverted samples.
  QPDFObjectHandle decode = first_image(*pdf, 2).getDict().getKey("/Decode");
  ASSERT_TRUE(decode.isArray());
  EXPECT_EQ(decode.unparse(), "[ 1 0 1 0 1 0 1 0 ]");

  if (have_tool("pdfimages")) {
    const auto r = run_shell("pdfimages -list " + quote(dir / "out.pdf"));
    ASSERT_TRUE(r.ok()) << r.output;
    std::vector<std::string> encodings;
    std::istringstream lines(r.output);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream cols(line);
      std::string page, num, type, width, height, color, comp, bpc, enc;
      cols >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
      encodings.push_back(width + "x" + height + " " + color + " " + enc);
    }
    EXPECT_EQ(encodings,
              (std::vector<std::string>{"80x40 rgb jpeg", "30x30 gray jpeg", "20x10 cmyk jpeg",
                                        "50x20 rgb image", "10x10 rgb image", "80x40 rgb image"}));
  }
  if (have_tool("pdfinfo")) {
    const auto r = run_shell("pdfinfo -box -f 1 -l 5 " + quote(dir / "out.pdf"));
    ASSERT_TRUE(r.ok()) << r.output;
    const std::string out = squeeze(r.output);
    EXPECT_NE(out.find("Page 1 MediaBox: 0.00 0.00 80.00 40.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Page 4 MediaBox: 0.00 0.00 50.00 20.00"), std::string::npos) << out;
  }
}

TEST_F(ImagesToPdf, PaperSizesAsPdfinfoReadsThem) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const std::string img = dir.write("a.png", png_bytes(1000, 500));
  struct Case {
    const char* paper;
    float margin;
    const char* box;
  } cases[] = {
      {"a4", 36, "MediaBox: 0.00 0.00 595.28 841.89"},
      {"letter", 36, "MediaBox: 0.00 0.00 612.00 792.00"},
      {"auto", 36, "MediaBox: 0.00 0.00 1072.00 572.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    ASSERT_TRUE(images_to_pdf({img}, dir / "sized.pdf", c.paper, c.margin).has_value());
    const auto r = run_shell("pdfinfo -box " + quote(dir / "sized.pdf"));
    EXPECT_NE(squeeze(r.output).find(c.box), std::string::npos) << r.output;
  }
  // The drawing of the A4 page: scale 0.52328, centred vertically.
  ASSERT_TRUE(images_to_pdf({img}, dir / "sized.pdf", "a4", 36).has_value());
  auto pdf = load(dir / "sized.pdf");
  QPDFObjectHandle page = pdf->getAllPages()[0];
  auto contents = page.getKey("/Contents").getStreamData(qpdf_dl_all);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents->getBuffer()), contents->getSize()),
            "q\n523.28 0 0 261.64 36 290.125 cm\n/Im0 Do\nQ");
}

TEST_F(ImagesToPdf, FailuresWriteNothing) {
  const std::string good = dir.write("good.png", png_bytes(4, 4));
  const std::string out = dir / "out.pdf";
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string kind, code, message;
  } cases[] = {
      {"empty list", {}, "pdf", "no_image_selected", "Nessuna immagine selezionata"},
      {"missing image",
       {good, dir / "gone.png"},
       "file_not_found",
       "file_not_found",
       dir / "gone.png"},
      {"not an image",
       {good, dir.write("text.jpg", "hello")},
       "pdf",
       "pdf",
       "Decodifica immagine fallita: unknown image format"},
      {"broken JPEG",
       {dir.write("cut.jpg", jpeg_bytes(8, 8, 3).substr(0, 40))},
       "pdf",
       "pdf",
       "Decodifica immagine fallita: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = images_to_pdf(c.paths, out, "a4", 10);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().code(), c.code);
    EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error().message();
    EXPECT_FALSE(fs::exists(out));
  }
  // The path policy refuses a protected place before any image is read.
  auto r = images_to_pdf({"/etc/hostname"}, out, "a4", 10);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message().rfind("Accesso negato", 0), 0u) << r.error().message();
}

}  // namespace
}  // namespace quiva
