#include "pdf/render/render.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/atomic_file.h"
#include "core/json_args.h"
#include "core/json_number.h"
#include "core/path_policy.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/pdfium_handles.h"
#include "pdf/engine/pdfium_util.h"
#include "pdf/engine/session.h"
#include "pdf/render/png_encode.h"

namespace quiva {
namespace {

// The flags of every render: annotations drawn, pixel bytes in R, G, B, A order.
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;

}  // namespace

[[nodiscard]] tl::expected<RenderOptions, std::string> read_render_options(
    const nlohmann::json& options) {
  if (!options.is_object()) {
    // The converter names the value ("invalid type: string \"x\", expected f32"); only what
    // was expected differs.
    std::string message = "invalid type, expected struct RenderOptions";
    if (auto as_number = json_read::as_f32(options); !as_number) {
      message = as_number.error();
      const std::string_view tail = ", expected f32";
      if (message.size() >= tail.size() &&
          message.compare(message.size() - tail.size(), tail.size(), tail) == 0) {
        message.resize(message.size() - tail.size());
      }
      message += ", expected struct RenderOptions";
    }
    return tl::unexpected(message);
  }
  const auto it = options.find("scale");
  if (it == options.end()) return tl::unexpected(json_read::missing_field("scale"));
  auto scale = json_read::as_f32(*it);
  if (!scale) return tl::unexpected(scale.error());
  return RenderOptions{*scale};
}

void to_json(nlohmann::ordered_json& out, const PageImage& image) {
  out = nlohmann::ordered_json::object();
  out["data"] = image.data;
  out["width"] = image.width;
  out["height"] = image.height;
  out["page_index"] = image.page_index;
}

std::string to_json_text(const PageImage& image) {
  // Base64 holds no character that JSON escapes; any other text goes through the serialiser.
  static constexpr auto kBase64 = [] {
    std::array<bool, 256> table{};
    for (char c :
         std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
      table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  bool plain = true;
  for (const char c : image.data) plain &= kBase64[static_cast<unsigned char>(c)];
  if (!plain) return nlohmann::ordered_json(image).dump();
  const std::string width = std::to_string(image.width);
  const std::string height = std::to_string(image.height);
  const std::string page = std::to_string(image.page_index);
  static constexpr std::string_view kData = "{\"data\":\"", kWidth = "\",\"width\":",
                                    kHeight = ",\"height\":", kPage = ",\"page_index\":";
  std::string text;
  text.reserve(kData.size() + image.data.size() + kWidth.size() + width.size() + kHeight.size() +
               height.size() + kPage.size() + page.size() + 1);
  text.append(kData).append(image.data).append(kWidth).append(width).append(kHeight);
  text.append(height).append(kPage).append(page).append("}");
  return text;
}

void to_json(nlohmann::ordered_json& out, const PageSize& size) {
  out = nlohmann::ordered_json::object();
  out["width"] = json_float(size.width);
  out["height"] = json_float(size.height);
}

std::uint32_t scaled_pixels(float points, float scale) {
  const float product = points * scale;
  if (std::isnan(product) || product <= 0.0f) return 0;
  if (product >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(product);
}

[[nodiscard]] EngineResult<void> check_render_dimensions(std::uint32_t width,
                                                         std::uint32_t height) {
  if (width == 0 || height == 0) {
    return fail(PdfEngineError::load("Invalid render dimensions " + std::to_string(width) + "x" +
                                     std::to_string(height) + ": must be at least 1x1"));
  }
  if (width > kMaxRenderSide || height > kMaxRenderSide ||
      std::uint64_t{width} * height > kMaxRenderPixels) {
    return fail(PdfEngineError::render_limits(width, height, kMaxRenderSide, kMaxRenderPixels));
  }
  return {};
}

// How the pixels of a rendered bitmap are copied out: `pixels` holds `height` rows of `width`
// pixels in R, G, B, x byte order, `stride` bytes apart; it lives only during the call.
using CopyOut = std::function<void(const std::uint8_t* pixels, std::size_t stride,
                                   std::uint32_t width, std::uint32_t height)>;

// Renders a page of the document already open in `session` and hands the bitmap to `copy_out`.
[[nodiscard]] static EngineResult<void> render_open_page_bitmap(EngineSession& session,
                                                                std::uint32_t page_index,
                                                                float scale,
                                                                const CopyOut& copy_out) {
  const PdfiumApi& api = session.api();
  // Declaration order is release order in reverse: bitmap, page, form environment; the
  // document closes with the session.
  // Before anything holds the document: a page the engine cannot find has it repaired.
  if (auto reached = session.reach_pages({page_index}); !reached)
    return fail(PdfEngineError::load(reached.error().message()));
  const DocumentPtr& doc = session.doc;
  std::unique_ptr<FormEnvironment> form;
  if (api.FPDF_GetFormType(doc.get()) != FORMTYPE_NONE) {
    form = FormEnvironment::init(api, doc);
  }
  FPDF_FORMHANDLE form_handle = form ? form->handle() : nullptr;

  const int count = api.FPDF_GetPageCount(doc.get());
  const std::uint32_t page_count = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  if (page_index >= page_count) {
    return fail(PdfEngineError::invalid_page_index(page_index, page_count));
  }
  PagePtr page = load_page(api, doc, static_cast<int>(page_index));
  if (!page) return fail(PdfEngineError::load(pdfium_page_error_text(api, page_index, count)));

  const float page_width = api.FPDF_GetPageWidthF(page.get());
  const float page_height = api.FPDF_GetPageHeightF(page.get());
  const std::uint32_t width = scaled_pixels(page_width, scale);
  const std::uint32_t height = scaled_pixels(page_height, scale);
  if (auto ok = check_render_dimensions(width, height); !ok) return fail(ok.error());

  // The bitmap is exactly width x height, the size the reply reports. Fitting the page into it
  // with one scale for both sides would lose up to a pixel on the short side to truncation and
  // then shrink the long side by the page's aspect ratio (589x81 for 596x82 on a wide strip);
  // stretching by less than a pixel per side keeps the image and the reply the same size.
  const int bitmap_width = static_cast<int>(width);
  const int bitmap_height = static_cast<int>(height);

  // The page is drawn on opaque white, so the bitmap needs no alpha channel of its own: the
  // engine draws into BGRx faster and gives the same colours, and the fourth byte of every
  // pixel is set to 255 as it is copied out.
  BitmapPtr bitmap = create_bitmap(api, bitmap_width, bitmap_height, FPDFBitmap_BGRx);
  if (!bitmap)
    return fail(PdfEngineError::load("cannot create a bitmap of " + std::to_string(bitmap_width) +
                                     "x" + std::to_string(bitmap_height) + " pixels"));
  if (!api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, bitmap_width, bitmap_height, 0xFFFFFFFFUL)) {
    return fail(PdfEngineError::load("cannot fill the bitmap"));
  }
  api.FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, bitmap_width, bitmap_height, 0,
                            kRenderFlags);
  if (form_handle != nullptr) {
    api.FPDF_FFLDraw(form_handle, bitmap.get(), page.get(), 0, 0, bitmap_width, bitmap_height, 0,
                     kRenderFlags);
  }

  const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = api.FPDFBitmap_GetStride(bitmap.get());
  if (pixels == nullptr || stride < bitmap_width * 4) {
    return fail(PdfEngineError::load("the bitmap has no pixel buffer"));
  }
  copy_out(pixels, static_cast<std::size_t>(stride), width, height);
  return {};
}

// The pixels of a page of the document already open in `session`, as RGBA.
[[nodiscard]] static EngineResult<RenderedPixels> render_open_page_pixels(EngineSession& session,
                                                                          std::uint32_t page_index,
                                                                          float scale) {
  RenderedPixels out;
  auto drawn = render_open_page_bitmap(
      session, page_index, scale,
      [&out](const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
             std::uint32_t height) {
        out.width = width;
        out.height = height;
        const std::size_t row_pixels = width;
        out.rgba.resize(row_pixels * 4 * height);
        for (std::uint32_t y = 0; y < height; ++y) {
          const std::uint8_t* from = pixels + stride * y;
          std::uint8_t* to = out.rgba.data() + row_pixels * 4 * y;
          for (std::size_t x = 0; x < row_pixels; ++x) {
            std::uint32_t value;
            std::memcpy(&value, from + 4 * x, 4);
            value |= 0xFF000000u;  // R, G, B, A in memory: A is the high byte
            std::memcpy(to + 4 * x, &value, 4);
          }
        }
      });
  if (!drawn) return fail(drawn.error());
  return out;
}

namespace {

// A rendered page in the fewest channels that hold it: the page is opaque, so grey when every
// pixel has R == G == B, else RGB. The rows are in the PNG's own layout (a filter type byte, 0,
// before each row's pixels), so the encoder compresses them as they are.
struct OpaquePixels {
  ScratchBuffer scanlines;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PngPixels layout = PngPixels::grey;
};

// Copies the G bytes of a row of R, G, B, x pixels into `to`; returns false when a pixel of the
// row is not grey (R != G or G != B), leaving `to` partly written.
bool copy_grey_row(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  std::uint32_t x = 0;
  std::uint32_t colour = 0;  // R ^ G in the low byte, G ^ B in the next
#if defined(__SSE2__)
  // 16 pixels a step: each 32-bit lane holds R | G << 8 | B << 16 | x << 24.
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i low_two = _mm_set1_epi32(0xFFFF);
  __m128i colours = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(from + 4 * std::size_t{x});
    __m128i lanes[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(at + i);
      const __m128i shifted = _mm_srli_epi32(v, 8);
      colours = _mm_or_si128(colours, _mm_and_si128(_mm_xor_si128(v, shifted), low_two));
      lanes[i] = _mm_and_si128(shifted, low_byte);
    }
    const __m128i words =
        _mm_packus_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_packs_epi32(lanes[2], lanes[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), words);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(colours, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
  for (; x < width; ++x) {
    std::uint32_t value;
    std::memcpy(&value, from + 4 * std::size_t{x}, 4);
    to[x] = static_cast<std::uint8_t>(value >> 8);
    colour |= (value ^ (value >> 8)) & 0xFFFFu;
  }
  return colour == 0;
}

// Copies the bitmap out as grey while every pixel so far is grey, and starts again as RGB at
// the first one that is not: a page of text costs a quarter of the RGBA copy.
void copy_opaque(OpaquePixels& out, const std::uint8_t* pixels, std::size_t stride,
                 std::uint32_t width, std::uint32_t height) {
  out.width = width;
  out.height = height;
  const std::size_t grey_row = std::size_t{width} + 1;
  out.scanlines = ScratchBuffer(grey_row * height);
  out.layout = PngPixels::grey;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* to = out.scanlines.data() + grey_row * y;
    to[0] = 0;  // filter type: none
    if (!copy_grey_row(pixels + stride * y, to + 1, width)) {
      out.layout = PngPixels::rgb;
      break;
    }
  }
  if (out.layout == PngPixels::grey) return;
  const std::size_t rgb_row = std::size_t{width} * 3 + 1;
  out.scanlines = ScratchBuffer(rgb_row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels + stride * y;
    std::uint8_t* to = out.scanlines.data() + rgb_row * y;
    *to++ = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      to[3 * std::size_t{x}] = from[4 * std::size_t{x}];
      to[3 * std::size_t{x} + 1] = from[4 * std::size_t{x} + 1];
      to[3 * std::size_t{x} + 2] = from[4 * std::size_t{x} + 2];
    }
  }
}

[[nodiscard]] EngineResult<OpaquePixels> render_open_page_opaque(EngineSession& session,
                                                                 std::uint32_t page_index,
                                                                 float scale) {
  OpaquePixels out;
  auto drawn = render_open_page_bitmap(
      session, page_index, scale,
      [&out](const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
             std::uint32_t height) { copy_opaque(out, pixels, stride, width, height); });
  if (!drawn) return fail(drawn.error());
  return out;
}

[[nodiscard]] EngineResult<OpaquePixels> render_page_opaque(EngineSession& session,
                                                            std::uint32_t page_index, float scale) {
  if (auto opened = session.open(); !opened)
    return fail(PdfEngineError::load(opened.error().message()));
  return render_open_page_opaque(session, page_index, scale);
}

[[nodiscard]] EngineResult<RenderedPage> encode_opaque(const OpaquePixels& pixels) {
  auto png =
      encode_png_scanlines(pixels.scanlines.data(), pixels.width, pixels.height, pixels.layout);
  if (!png) return fail(PdfEngineError::write(png.error()));
  return RenderedPage{std::move(*png), pixels.width, pixels.height};
}

}  // namespace

[[nodiscard]] EngineResult<RenderedPixels> render_page_pixels(EngineSession& session,
                                                              std::uint32_t page_index,
                                                              float scale) {
  if (auto opened = session.open(); !opened)
    return fail(PdfEngineError::load(opened.error().message()));
  return render_open_page_pixels(session, page_index, scale);
}

[[nodiscard]] EngineResult<RenderedPage> encode_rendered_page(const RenderedPixels& pixels) {
  PngOptions options;
  options.smallest_colour_type = true;
  auto png = encode_png_rgba(pixels.rgba.data(), pixels.width, pixels.height,
                             std::size_t{pixels.width} * 4, options);
  if (!png) return fail(PdfEngineError::write(png.error()));
  return RenderedPage{std::move(*png), pixels.width, pixels.height};
}

[[nodiscard]] EngineResult<RenderedPage> render_page_image(EngineSession& session,
                                                           std::uint32_t page_index, float scale) {
  auto pixels = render_page_opaque(session, page_index, scale);
  if (!pixels) return fail(pixels.error());
  return encode_opaque(*pixels);
}

[[nodiscard]] Result<RenderedPage> render_page_png(std::string_view path, std::uint32_t page_index,
                                                   float scale) {
  auto canonical = check_read_path(path);
  if (!canonical) return fail(canonical.error());
  auto session = lock_reading_session(std::move(*canonical));
  if (!session) return fail(pdfium_unavailable());
  auto pixels = render_page_opaque(*session, page_index, scale);
  // The engine instance serves other calls while this one encodes.
  session.reset();
  if (!pixels) return fail(pixels.error().to_app_error());
  auto rendered = encode_opaque(*pixels);
  if (!rendered) return fail(rendered.error().to_app_error());
  return std::move(*rendered);
}

[[nodiscard]] Result<PageImage> render_page(std::string_view path, std::uint32_t page_index,
                                            const RenderOptions& options) {
  auto rendered = render_page_png(path, page_index, options.scale);
  if (!rendered) return fail(rendered.error());
  return PageImage{base64_encode(rendered->png), rendered->width, rendered->height, page_index};
}

[[nodiscard]] Result<PageSize> get_page_dimensions(std::string_view path,
                                                   std::uint32_t page_index) {
  auto session = open_reading_session(path);
  if (!session) return fail(session.error());
  if (auto reached = session->reach_pages({page_index}); !reached) return fail(reached.error());
  const PdfiumApi& api = session->api();
  const DocumentPtr& doc = session->doc;
  // An index the engine's int cannot hold names no page either.
  PagePtr page = page_index <= static_cast<std::uint32_t>(INT_MAX)
                     ? load_page(api, doc, static_cast<int>(page_index))
                     : PagePtr();
  if (!page) {
    return fail(
        AppError::pdf(pdfium_page_error_text(api, page_index, api.FPDF_GetPageCount(doc.get()))));
  }
  return PageSize{api.FPDF_GetPageWidthF(page.get()), api.FPDF_GetPageHeightF(page.get())};
}

[[nodiscard]] Result<std::string> render_page_to_file(std::string_view path,
                                                      std::string_view output_path,
                                                      std::uint32_t page_index, float scale) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());
  // The output is an image: written over the input it would replace the PDF.
  if (*output == *input)
    return fail(AppError::pdf("Il file di destinazione coincide con il PDF di origine"));
  auto session = lock_reading_session(std::move(*input));
  if (!session) return fail(pdfium_unavailable());
  auto pixels = render_page_opaque(*session, page_index, scale);
  session.reset();
  if (!pixels) return fail(pixels.error().to_app_error());
  auto rendered = encode_opaque(*pixels);
  if (!rendered) return fail(rendered.error().to_app_error());
  const std::string_view bytes(reinterpret_cast<const char*>(rendered->png.data()),
                               rendered->png.size());
  if (auto written = write_file_atomically(*output, bytes); !written) {
    return fail(AppError::pdf("Scrittura file fallita: " + written.error().message()));
  }
  return *output;
}

[[nodiscard]] EngineResult<RenderedPage> render_open_page_image(EngineSession& session,
                                                                std::uint32_t page_index,
                                                                float scale) {
  auto pixels = render_open_page_opaque(session, page_index, scale);
  if (!pixels) return fail(pixels.error());
  return encode_opaque(*pixels);
}

}  // namespace quiva
