#include "pdf/text/edit_background.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pdf/engine/pdfium_handles.h"

namespace quiva::text {

namespace {

int to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

void bounds_of(const FS_POINTF (&quad)[4], float& left, float& bottom, float& right, float& top) {
  left = right = quad[0].x;
  bottom = top = quad[0].y;
  for (const FS_POINTF& q : quad) {
    left = std::min(left, q.x);
    right = std::max(right, q.x);
    bottom = std::min(bottom, q.y);
    top = std::max(top, q.y);
  }
}

int page_rotation(const PdfiumApi& api, FPDF_PAGE page) {
  const int r = api.FPDFPage_GetRotation(page);
  return r >= 0 && r <= 3 ? r : 0;
}

}  // namespace

std::optional<Rgb> bright_pixel_mean_color(std::vector<Sample> samples) {
  if (samples.empty()) return std::nullopt;
  std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
    return a[0] + a[1] + a[2] > b[0] + b[1] + b[2];
  });
  const std::size_t n = samples.size();
  std::size_t k = static_cast<std::size_t>(std::ceil(0.6f * static_cast<float>(n)));
  k = std::clamp<std::size_t>(k, 1, n);
  unsigned sums[3] = {0, 0, 0};
  for (std::size_t i = 0; i < k; ++i)
    for (int c = 0; c < 3; ++c) sums[c] += samples[i][c];
  const auto channel = [&](int c) {
    return static_cast<float>(sums[c] / static_cast<unsigned>(k)) / 255.0f;
  };
  return Rgb{channel(0), channel(1), channel(2)};
}

std::vector<Sample> edit_samples(const PageRender& render, const TextEditPayload& edit) {
  const float x = edit.x, y = edit.y, w = edit.width, h = edit.height;
  const float d = std::max(0.4f * h, 2.0f);
  std::vector<std::array<float, 2>> points;
  for (float fx : {0.15f, 0.5f, 0.85f}) {
    points.push_back({x + fx * w, y + h + d});
    points.push_back({x + fx * w, y - d});
  }
  points.push_back({x - 1.5f, y - 1.5f});
  points.push_back({x + w + 1.5f, y - 1.5f});
  points.push_back({x - 1.5f, y + h + 1.5f});
  points.push_back({x + w + 1.5f, y + h + 1.5f});

  const float s = render.scale, pw = render.page_width, ph = render.page_height;
  std::vector<Sample> out;
  for (const auto& [px, py] : points) {
    float col = 0, row = 0;
    switch (render.rotation) {
      case 1:
        col = s * py;
        row = s * px;
        break;
      case 2:
        col = s * (pw - px);
        row = s * py;
        break;
      case 3:
        col = s * (pw - py);
        row = s * (ph - px);
        break;
      default:
        col = s * px;
        row = s * (ph - py);
    }
    const int c = to_i32(col), r = to_i32(row);
    if (c < 0 || c >= render.width || r < 0 || r >= render.height) continue;
    const std::size_t at = (static_cast<std::size_t>(r) * render.width + c) * 4;
    out.push_back({render.rgba[at], render.rgba[at + 1], render.rgba[at + 2]});
  }
  return out;
}

std::vector<std::size_t> find_edits_over_images(const std::vector<TextEditPayload>& edits,
                                                const std::vector<ImageBox>& images) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const float cx = edits[i].x + edits[i].width * 0.5f;
    const float cy = edits[i].y + edits[i].height * 0.5f;
    for (const ImageBox& b : images) {
      if (b.left <= cx && cx <= b.right && b.bottom <= cy && cy <= b.top) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

std::optional<PageRender> render_page_for_sampling(const PdfiumApi& api, FPDF_PAGE page) {
  PageRender r;
  r.page_width = api.FPDF_GetPageWidthF(page);
  r.page_height = api.FPDF_GetPageHeightF(page);
  r.rotation = page_rotation(api, page);
  const int w = to_i32(std::max(2.0f * r.page_width, 1.0f));
  const int h = to_i32(std::max(2.0f * r.page_height, 1.0f));
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) return std::nullopt;
  BitmapPtr bitmap = create_bitmap(api, w, h, FPDFBitmap_BGRA);
  if (!bitmap) return std::nullopt;
  if (!api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFFu)) return std::nullopt;
  api.FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, w, h, 0, FPDF_ANNOT);
  const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = api.FPDFBitmap_GetStride(bitmap.get());
  if (pixels == nullptr || stride < w * 4) return std::nullopt;
  r.width = w;
  r.height = h;
  r.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(row) * stride;
    std::uint8_t* dst = r.rgba.data() + static_cast<std::size_t>(row) * w * 4;
    for (int col = 0; col < w; ++col) {
      dst[col * 4 + 0] = src[col * 4 + 2];
      dst[col * 4 + 1] = src[col * 4 + 1];
      dst[col * 4 + 2] = src[col * 4 + 0];
      dst[col * 4 + 3] = src[col * 4 + 3];
    }
  }
  return r;
}

std::vector<std::optional<Rgb>> sample_image_backgrounds(
    const PdfiumApi& api, FPDF_PAGE page, const std::vector<TextEditPayload>& edits) {
  std::vector<std::optional<Rgb>> out(edits.size());
  std::vector<ImageBox> images;
  const int count = api.FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = api.FPDFPage_GetObject(page, i);
    if (obj == nullptr || api.FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_IMAGE) continue;
    FS_POINTF quad[4]{};
    if (!api.FPDFPageObj_GetRotatedBounds(obj, quad)) continue;
    ImageBox b;
    bounds_of(quad, b.left, b.bottom, b.right, b.top);
    images.push_back(b);
  }
  if (images.empty()) return out;
  const std::vector<std::size_t> targets = find_edits_over_images(edits, images);
  if (targets.empty()) return out;
  const std::optional<PageRender> render = render_page_for_sampling(api, page);
  for (std::size_t i : targets) {
    out[i] =
        render ? bright_pixel_mean_color(edit_samples(*render, edits[i])).value_or(Rgb{}) : Rgb{};
  }
  return out;
}

std::optional<Rgb> sample_background_color(const PdfiumApi& api, PageRenderCache& cache,
                                           FPDF_PAGE page, const TextEditPayload& edit) {
  if (!cache.render) {
    cache.render = render_page_for_sampling(api, page);
    if (!cache.render) return std::nullopt;
  }
  return bright_pixel_mean_color(edit_samples(*cache.render, edit));
}

}  // namespace quiva::text
