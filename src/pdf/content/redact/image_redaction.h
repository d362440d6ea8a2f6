// Redaction of image XObjects: the areas mapped into the image's pixel grid, the covered samples
// set to zero and the image stored again (JPEG re-encoded, other samples Flate-compressed); an
// image that cannot be decoded safely becomes one black pixel over its whole placed area. Soft
// and stencil masks of a redacted image are redacted on their own grids, or dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/content/redact/text_runs.h"
#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// A rectangle of an image's pixel grid, row 0 at the top; x1 and y1 exclusive. Never empty,
// never past the grid.
struct PixelRect {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;

  bool operator==(const PixelRect&) const = default;
};

enum class ImageRedaction {
  Untouched,  // nothing changed
  Redacted,   // covered samples zeroed, image stored again
  Replaced,   // the image became one black pixel
};

// The JPEG quality of a redacted JPEG image (no chroma subsampling).
inline constexpr int kRedactedJpegQuality = 90;

// The pixel rectangles of a W × H image placed by `placement` (the image's unit square onto the
// page, its first row at the top) that the areas, widened by half a point on every side, cover:
// at most one per area, rounded outwards so that a pixel even partly covered is in. A
// degenerate placement gives the whole grid for every area that reaches its bounding box.
// With W = H = 1 it is the overlap test of the unit square.
std::vector<PixelRect> area_pixel_rects(const Matrix& placement, std::uint32_t width,
                                        std::uint32_t height, const std::vector<AreaRect>& areas);

// Gives the stream to change in place of a mask stream (the page's own copy of a mask that
// other images may share).
using OwnCopy = std::function<QPDFObjectHandle(QPDFObjectHandle)>;

// Redacts the image stream `image` (changed in place: pass the page's own copy) drawn with
// `placement`. Never fails. `mask_depth` is 0 for an image drawn by content. Masks are taken
// through `own_copy` before they change (null: changed where they are).
ImageRedaction redact_image_xobject(QPDFObjectHandle image, const Matrix& placement,
                                    const std::vector<AreaRect>& areas, std::uint8_t mask_depth,
                                    const OwnCopy& own_copy = {});

// Turns the stream into one black DeviceGray pixel: every other key goes.
void make_gray_image_xobject(QPDFObjectHandle stream);

struct RedactedJpeg {
  std::string bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool colour = false;
};

// The JPEG with the covered pixels black, re-encoded; nullopt when no pixel is covered. Errors
// (a picture that does not decode, is larger than kMaxImagePixels, or does not encode) are
// AppError::pdf with the decoder's or encoder's message.
[[nodiscard]] Result<std::optional<RedactedJpeg>> redact_jpeg_samples(
    std::string_view jpeg, const Matrix& placement, const std::vector<AreaRect>& areas);

// The samples of a W × H image stream without a DCT filter, zeroed under the areas and stored
// again (Flate when smaller). Never fails.
ImageRedaction redact_raw_samples(QPDFObjectHandle stream, std::uint32_t width,
                                  std::uint32_t height, const Matrix& placement,
                                  const std::vector<AreaRect>& areas);

}  // namespace quiva
