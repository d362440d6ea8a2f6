#include "pdf/convert/images_to_pdf.h"

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <jpeglib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/atomic_file.h"
#include "core/path_policy.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/images.h"
#include "pdf/content/jpeg_errors.h"
#include "pdf/content/output.h"
#include "pdf/objects/qpdf_save.h"

namespace quiva {

namespace {

// What a JPEG says about embedding it as it is.
struct JpegHeader {
  std::uint32_t width = 0, height = 0;
  int components = 0;
  bool adobe = false;  // an Adobe APP14 marker: its CMYK samples are stored inverted
  bool clean = true;   // decoded without a warning (a file cut short only warns)
};

// Counts libjpeg's warnings (the default handler would print them) and drops the trace
// messages.
void count_warning(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

// Decodes the whole JPEG in its own colour space, one row at a time, so that only a file the
// decoder reads to the end without an error is embedded as it is. The size cap of the picture
// decoders applies. The error is libjpeg's message (or the cap's), for the caller's lead-in.
// No C++ object with a destructor is created between setjmp and the longjmp it may take.
Result<JpegHeader> check_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  jpeg::JpegError err{};
  info.err = jpeg::install(err);
  err.mgr.emit_message = count_warning;
  JpegHeader header;
  std::vector<unsigned char> row;
  std::string failure;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    header.width = info.image_width;
    header.height = info.image_height;
    header.components = info.num_components;
    header.adobe = info.saw_Adobe_marker != 0;
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    if (header.width == 0 || header.height == 0 || pixels > kMaxImagePixels) {
      failure = "image too large: " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels";
    } else {
      jpeg_start_decompress(&info);
      row.resize(std::size_t{info.output_width} * static_cast<std::size_t>(info.output_components));
      while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
      }
      // A file cut short or damaged only warns in libjpeg; it is not embedded as it is.
      header.clean = info.err->num_warnings == 0;
      jpeg_finish_decompress(&info);
    }
  } else {
    failure = err.message;
  }
  jpeg_destroy_decompress(&info);
  if (!failure.empty()) return fail(AppError::pdf(failure));
  return header;
}

bool has_jpeg_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == "jpg" || ext == "jpeg";
}

QPDFObjectHandle real_object(float value) {
  return QPDFObjectHandle::newReal(format_real(value).value_or("0"));
}

QPDFObjectHandle image_dict(std::uint32_t w, std::uint32_t h, const char* space) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  d.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
  d.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
  d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
  d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  return d;
}

// The image XObject of one picture: the JPEG file itself when it can go in as it is, else the
// decoded samples as RGB.
QPDFObjectHandle image_xobject(QPDF& pdf, std::string bytes, const RgbaImage& image,
                               const std::optional<JpegHeader>& jpeg) {
  if (jpeg) {
    const char* space = jpeg->components == 1   ? "/DeviceGray"
                        : jpeg->components == 4 ? "/DeviceCMYK"
                                                : "/DeviceRGB";
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::move(bytes));
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle d = image_dict(image.width, image.height, space);
    for (const std::string& key : d.getKeys()) dict.replaceKey(key, d.getKey(key));
    dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    if (jpeg->components == 4 && jpeg->adobe) {
      QPDFObjectHandle decode = QPDFObjectHandle::newArray();
      for (int i = 0; i < 4; ++i) {
        decode.appendItem(QPDFObjectHandle::newInteger(1));
        decode.appendItem(QPDFObjectHandle::newInteger(0));
      }
      dict.replaceKey("/Decode", decode);
    }
    return stream;
  }
  const std::size_t n = std::size_t{image.width} * image.height;
  std::string rgb(n * 3, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    rgb[i * 3] = image.pixels[i * 4];
    rgb[i * 3 + 1] = image.pixels[i * 4 + 1];
    rgb[i * 3 + 2] = image.pixels[i * 4 + 2];
  }
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, std::string());
  QPDFObjectHandle d = image_dict(image.width, image.height, "/DeviceRGB");
  for (const std::string& key : d.getKeys()) stream.getDict().replaceKey(key, d.getKey(key));
  store_stream_data(stream, std::move(rgb));
  return stream;
}

}  // namespace

ImagePlacement place_image(std::uint32_t w, std::uint32_t h, std::string_view paper_size,
                           float margin) {
  ImagePlacement p;
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  if (paper_size == "auto") {
    p.page_width = fw + 2.0f * margin;
    p.page_height = fh + 2.0f * margin;
  } else if (paper_size == "letter") {
    p.page_width = 612.0f;
    p.page_height = 792.0f;
  } else {
    p.page_width = 595.28f;
    p.page_height = 841.89f;
  }
  const float aw = p.page_width - 2.0f * margin;
  const float ah = p.page_height - 2.0f * margin;
  const float sw = aw / fw;
  const float sh = ah / fh;
  const float s = std::isnan(sh) ? sw : (std::isnan(sw) ? sh : std::min(sw, sh));
  p.width = fw * s;
  p.height = fh * s;
  p.x = (aw - p.width) / 2.0f + margin;
  p.y = (ah - p.height) / 2.0f + margin;
  return p;
}

[[nodiscard]] Result<void> images_to_pdf(const std::vector<std::string>& image_paths,
                                         std::string_view output_path, std::string_view paper_size,
                                         float margin) {
  std::vector<std::string> checked;
  checked.reserve(image_paths.size());
  for (const std::string& path : image_paths) {
    auto c = check_read_path(path);
    if (!c) return fail(c.error());
    checked.push_back(std::move(*c));
  }
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (image_paths.empty()) {
    return fail(pdf_error("no_image_selected", "Nessuna immagine selezionata"));
  }
  if (auto writable = check_output_writable(*output); !writable) return writable;

  return qpdf_call("Salvataggio PDF fallito: ", [&]() -> Result<void> {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();

    for (std::size_t i = 0; i < checked.size(); ++i) {
      const std::string& path = checked[i];
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) {
        return fail(AppError::file_not_found(image_paths[i]));
      }
      auto bytes = read_file_bytes(path);
      if (!bytes) {
        return fail(AppError::io("Lettura immagine fallita: " + bytes.error().message()));
      }
      // A file named and made as a JPEG of grey, RGB or CMYK samples goes in as it is; every
      // other picture is decoded to RGB.
      std::optional<JpegHeader> jpeg;
      RgbaImage image;
      if (has_jpeg_name(path) && bytes->rfind("\xFF\xD8\xFF", 0) == 0) {
        auto checked_jpeg = check_jpeg(*bytes);
        if (!checked_jpeg) {
          return fail(
              AppError::pdf("Decodifica immagine fallita: " + checked_jpeg.error().message()));
        }
        if (checked_jpeg->clean &&
            (checked_jpeg->components == 1 || checked_jpeg->components == 3 ||
             checked_jpeg->components == 4)) {
          jpeg = *checked_jpeg;
          image.width = jpeg->width;
          image.height = jpeg->height;
        }
      }
      if (!jpeg) {
        auto decoded = decode_image(*bytes);
        if (!decoded) {
          return fail(AppError::pdf("Decodifica immagine fallita: " + decoded.error().message()));
        }
        image = std::move(*decoded);
        if (image.width == 0 || image.height == 0) {
          return fail(AppError::pdf("Decodifica immagine fallita: empty image"));
        }
      }

      const ImagePlacement p = place_image(image.width, image.height, paper_size, margin);
      QPDFObjectHandle xobject =
          pdf.makeIndirectObject(image_xobject(pdf, std::move(*bytes), image, jpeg));
      image.pixels.clear();
      image.pixels.shrink_to_fit();

      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      xobjects.replaceKey("/Im0", xobject);
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", xobjects);
      resources = pdf.makeIndirectObject(resources);

      auto content = encode_content_ops({
          op_plain("q"),
          ContentOp{"cm",
                    {real_operand(p.width), integer_operand(0), integer_operand(0),
                     real_operand(p.height), real_operand(p.x), real_operand(p.y)}},
          ContentOp{"Do", {name_operand("Im0")}},
          op_plain("Q"),
      });
      if (!content) {
        return fail(AppError::pdf("Codifica contenuto fallita: " + content.error().message()));
      }
      QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, std::move(*content));

      QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      page.replaceKey("/Parent", pages);
      QPDFObjectHandle box = QPDFObjectHandle::newArray();
      box.appendItem(QPDFObjectHandle::newInteger(0));
      box.appendItem(QPDFObjectHandle::newInteger(0));
      box.appendItem(real_object(p.page_width));
      box.appendItem(real_object(p.page_height));
      page.replaceKey("/MediaBox", box);
      page.replaceKey("/Resources", resources);
      page.replaceKey("/Contents", contents);
      kids.appendItem(pdf.makeIndirectObject(page));
    }
    pages.replaceKey("/Kids", kids);
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));

    QpdfSaveOptions options;
    options.keep_streams = true;
    options.configure = [](QPDFWriter& w) -> Result<void> {
      w.setMinimumPDFVersion("1.5");
      return {};
    };
    if (auto saved = save_qpdf(pdf, *output, options); !saved) {
      return fail(AppError::pdf("Salvataggio PDF fallito: " + saved.error().error.message()));
    }
    return {};
  });
}

}  // namespace quiva
