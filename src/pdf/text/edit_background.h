// The colour behind an edited text block, read off the page itself: the page rendered at twice
// its size in points, ten pixels just outside the block's rectangle, the brightest of them
// averaged. The caller holds the engine lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/engine/pdfium.h"
#include "pdf/text/text_edit_payload.h"

namespace quiva::text {

// A page rendered for sampling: RGBA rows from the top, and the geometry it was drawn from.
struct PageRender {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  float page_width = 0, page_height = 0;  // as displayed (after /Rotate)
  int rotation = 0;                       // quarter turns, 0..3
  float scale = 2.0f;
};

// The render of one page, made on first use and kept for the rest of one command.
struct PageRenderCache {
  std::optional<PageRender> render;
};

using Sample = std::array<std::uint8_t, 3>;

// The mean of the brightest 60 % (at least one) of the samples, by red + green + blue,
// stable for equal sums; integer means per channel, then / 255. Nothing without samples.
std::optional<Rgb> bright_pixel_mean_color(std::vector<Sample> samples);

// The samples of the ten points around the edit rectangle that fall inside the render.
std::vector<Sample> edit_samples(const PageRender& render, const TextEditPayload& edit);

// An image's box on the page: left, bottom, right, top.
struct ImageBox {
  float left = 0, bottom = 0, right = 0, top = 0;
};

// The positions (ascending) of the edits whose centre lies in an image box (edges included).
std::vector<std::size_t> find_edits_over_images(const std::vector<TextEditPayload>& edits,
                                                const std::vector<ImageBox>& images);

// The page rendered at twice its size on white; nothing when the engine fails.
std::optional<PageRender> render_page_for_sampling(const PdfiumApi& api, FPDF_PAGE page);

// One entry per edit: a sampled colour for an edit centred on an image object of the page
// (white when nothing could be sampled), nothing for the others. Never fails.
std::vector<std::optional<Rgb>> sample_image_backgrounds(const PdfiumApi& api, FPDF_PAGE page,
                                                         const std::vector<TextEditPayload>& edits);

// The colour around one edit from the cached render (made now when the cache is empty and the
// render succeeds); nothing when no point falls on the page or the render fails.
std::optional<Rgb> sample_background_color(const PdfiumApi& api, PageRenderCache& cache,
                                           FPDF_PAGE page, const TextEditPayload& edit);

}  // namespace quiva::text
