// Pictures that we place on pages: Base64 text, PNG / JPEG / WebP decoding into 8-bit RGBA
// with a size cap, and image XObjects made of the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFObjectHandle.hh>

#include "core/app_error.h"

namespace quiva {

// The largest picture decoded, in pixels: 512 MiB of RGBA, the decoders' allocation limit.
inline constexpr std::uint64_t kMaxImagePixels = (std::uint64_t{512} << 20) / 4;

// Standard Base64 (RFC 4648) with "=" padding required; no white space inside, no non-zero
// trailing bits. nullopt for anything else. The empty text gives no bytes.
std::optional<std::string> decode_base64_strict(std::string_view text);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;  // width * height * 4 bytes, rows from the top

  bool has_transparency() const;
};

// Decodes a PNG, JPEG or WebP picture (recognised from its bytes) into RGBA. The error is
// AppError::pdf with an English cause ("unknown image format", "image too large: 40000 x 40000
// pixels", the decoder's message), for the caller's own lead-in. A picture of more than
// kMaxImagePixels is refused from its header, before any pixel is decoded.
[[nodiscard]] Result<RgbaImage> decode_image(std::string_view bytes);

// Adds the picture as an RGB image XObject (no filter) and returns it. With `with_mask` and a
// picture that has transparency, a DeviceGray soft mask of its alpha is added first and named
// by /SMask.
QPDFObjectHandle add_image_xobject(QPDF& pdf, const RgbaImage& image, bool with_mask);

}  // namespace quiva
