// Page rendering to PNG, page sizes and page images written to files, all through the engine.
//
// Every call takes an engine instance through a reading session, which uses the document the
// instance keeps open for the file as it is now, or opens it and keeps it. The path checks run
// before the instance is taken; it is held until the pixels are copied out, and the PNG (with
// Base64, or the file of an export) is made after it is let go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "core/app_error.h"
#include "pdf/engine/engine_error.h"

namespace quiva {

struct EngineSession;

// The `options` record of render_page. Only `scale` is read; other members (the front end also
// sends `rotation`) are ignored.
struct RenderOptions {
  float scale = 1.0f;
};

// Reads a RenderOptions record: "missing field `scale`" when absent, or the converter's message
// for a value that is not a number (any JSON number is taken as a 32-bit float).
[[nodiscard]] tl::expected<RenderOptions, std::string> read_render_options(
    const nlohmann::json& options);

// The reply of render_page: {"data", "width", "height", "page_index"}. `data` is the PNG in
// standard Base64 without line breaks or "data:" prefix.
struct PageImage {
  std::string data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t page_index = 0;
};

void to_json(nlohmann::ordered_json& out, const PageImage& image);
// The dump of to_json's value, written directly (`data` is Base64: nothing to escape).
std::string to_json_text(const PageImage& image);

// The reply of get_page_dimensions: {"width", "height"} in points, as the engine reports them
// (serialised with the shortest decimal text of the 32-bit value, e.g. 595.2756).
struct PageSize {
  float width = 0;
  float height = 0;
};

void to_json(nlohmann::ordered_json& out, const PageSize& size);

// The PNG bytes of one rendered page and its pixel size, the one computed from page size and
// scale (scaled_pixels): the image is always exactly width x height.
struct RenderedPage {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The pixels of one rendered page, copied out of the engine: RGBA, rows packed (width * 4
// bytes apart).
struct RenderedPixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline constexpr std::uint32_t kMaxRenderSide = 10000;
inline constexpr std::uint64_t kMaxRenderPixels = 64000000;

// points * scale multiplied in 32-bit floating point, truncated toward zero; NaN and negative
// products give 0, products of 2^32 or more give 4294967295.
std::uint32_t scaled_pixels(float points, float scale);

// Load("Invalid render dimensions WxH: must be at least 1x1") when a side is 0;
// RenderLimits when a side exceeds 10000 or the area exceeds 64000000 pixels.
[[nodiscard]] EngineResult<void> check_render_dimensions(std::uint32_t width, std::uint32_t height);

// Opens the document of `session` (locked over a read-checked path, no document open yet) and
// renders its page `page_index` at `scale` on opaque white, annotations and form fields drawn,
// encoded as an 8-bit PNG of scaled_pixels(page width, scale) x scaled_pixels(page height,
// scale) pixels, grey when every pixel is grey, else RGB (the page is opaque): the page fills the
// image, stretched by less than a pixel per side where the truncation changed its aspect ratio. The
// document stays open in the session. Errors: Load (file, document or page cannot be loaded, size
// below 1x1, render failure), InvalidPageIndex (index not below the page count), RenderLimits,
// Write (PNG encoder).
[[nodiscard]] EngineResult<RenderedPage> render_page_image(EngineSession& session,
                                                           std::uint32_t page_index, float scale);

// render_page_image on the document already open in `session` (it stays open).
[[nodiscard]] EngineResult<RenderedPage> render_open_page_image(EngineSession& session,
                                                                std::uint32_t page_index,
                                                                float scale);

// render_page_image up to the pixels, which are copied out of the engine so that the session
// can be let go before they are encoded (encode_rendered_page).
[[nodiscard]] EngineResult<RenderedPixels> render_page_pixels(EngineSession& session,
                                                              std::uint32_t page_index,
                                                              float scale);

// The PNG of rendered pixels in the smallest colour type that holds them exactly (the same
// pixels as render_page_image). Error: Write (PNG encoder).
[[nodiscard]] EngineResult<RenderedPage> encode_rendered_page(const RenderedPixels& pixels);

// render_page: read check, engine lock (pdfium_unavailable() without the engine), render,
// Base64. Engine errors arrive as AppError::pdf with their English text.
[[nodiscard]] Result<PageImage> render_page(std::string_view path, std::uint32_t page_index,
                                            const RenderOptions& options);

// render_page up to the PNG itself: the same checks, engine use and errors, the bytes not
// encoded. The document stays open in the instance that rendered it, for the calls after.
[[nodiscard]] Result<RenderedPage> render_page_png(std::string_view path, std::uint32_t page_index,
                                                   float scale);

// get_page_dimensions: the page's width and height in points. Errors: the read check's
// refusal; pdfium_unavailable(); AppError::pdf when the file or the document cannot be loaded
// (the engine's description) or the page cannot (pdfium_page_error_text: "Invalid page index 5
// (document has 3 pages)" for an index past the end).
[[nodiscard]] Result<PageSize> get_page_dimensions(std::string_view path, std::uint32_t page_index);

// export_page_image and the batch page-image operation: read check of `path`, write check of
// `output_path`, engine lock, render, and the PNG written to the checked output path (through a
// temporary file beside it, so a failed write leaves an existing file whole). Returns the
// checked output path. Errors: the checks' refusals; pdfium_unavailable(); the engine errors as
// AppError::pdf; AppError::pdf("Scrittura file fallita: " + cause) when the file cannot be
// written.
[[nodiscard]] Result<std::string> render_page_to_file(std::string_view path,
                                                      std::string_view output_path,
                                                      std::uint32_t page_index, float scale);

}  // namespace quiva
