#include "pdf/render/compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/logging.h"
#include "core/path_policy.h"
#include "pdf/content/images.h"
#include "pdf/engine/session.h"
#include "pdf/render/png_encode.h"
#include "pdf/render/render.h"

namespace quiva {

namespace {

constexpr std::uint32_t kFillerWidth = 400;
constexpr std::uint32_t kFillerHeight = 560;
constexpr int kAlikeThreshold = 30;
constexpr std::string_view kLogTarget = "quiva_desktop_lib::pdf::compare";

struct PageRender {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

PageRender filler(std::uint32_t width, std::uint32_t height) {
  return PageRender{blank_page_png(width, height), width, height};
}

PageRender filler_like(const std::vector<PageRender>& list, std::size_t index) {
  if (index < list.size()) return filler(list[index].width, list[index].height);
  return filler(kFillerWidth, kFillerHeight);
}

PageRender filler_after(const std::vector<PageRender>& list) {
  if (list.empty()) return filler(kFillerWidth, kFillerHeight);
  return filler(list.back().width, list.back().height);
}

std::uint64_t size_or_zero(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string page_phase(const char* document, std::uint32_t page, std::uint32_t count) {
  return std::string("PDF ") + document + " \u2014 pagina " + std::to_string(page) + "/" +
         std::to_string(count);
}

// A page rendered, or nothing when it cannot be (the renderer's size limits included).
std::optional<PageRender> render(EngineSession& session, std::uint32_t index, float scale) {
  auto rendered = render_open_page_image(session, index, scale);
  if (!rendered) return std::nullopt;
  return PageRender{std::move(rendered->png), rendered->width, rendered->height};
}

Result<RgbaPixels> decode(const std::vector<std::uint8_t>& png) {
  auto image =
      decode_image(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!image) return fail(AppError::pdf("Decodifica fallita: " + image.error().message()));
  return RgbaPixels{image->width, image->height, std::move(image->pixels)};
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PageDiff& diff) {
  out = nlohmann::ordered_json::object();
  out["page"] = diff.page;
  out["image_a"] = diff.image_a;
  out["image_b"] = diff.image_b;
  out["diff_image"] = diff.diff_image;
  out["diff_percentage"] = diff.diff_percentage;
}

void to_json(nlohmann::ordered_json& out, const CompareResult& result) {
  out = nlohmann::ordered_json::object();
  out["total_pages_a"] = result.total_pages_a;
  out["total_pages_b"] = result.total_pages_b;
  out["diffs"] = nlohmann::ordered_json::array();
  for (const PageDiff& d : result.diffs) out["diffs"].push_back(d);
}

float compare_scale(std::uint64_t total_bytes) {
  if (total_bytes <= 5242880) return 0.5f;
  if (total_bytes <= 20971520) return 0.35f;
  return 0.25f;
}

std::vector<std::uint8_t> blank_page_png(std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint8_t> white(std::size_t{width} * height * 4, 255);
  auto png = encode_png_rgba(white.data(), width, height, std::size_t{width} * 4);
  if (!png) {
    log_target(kLogTarget).error("Failed to encode blank PNG: {}", png.error());
    return {};
  }
  return std::move(*png);
}

PageDifference diff_page_images(const RgbaPixels& a, const RgbaPixels& b) {
  const std::uint32_t w = std::min(a.width, b.width);
  const std::uint32_t h = std::min(a.height, b.height);
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4, 0);
  std::uint64_t differing = 0;
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a.pixels.data());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b.pixels.data());
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::size_t row_a = std::size_t{y} * a.width * 4;
    const std::size_t row_b = std::size_t{y} * b.width * 4;
    std::uint8_t* o = out.data() + std::size_t{y} * w * 4;
    // Whole rows of both pictures inside their buffers: the common case, without per-pixel
    // bounds checks.
    const bool inside = row_a + std::size_t{w} * 4 <= a.pixels.size() &&
                        row_b + std::size_t{w} * 4 <= b.pixels.size();
    for (std::uint32_t x = 0; x < w; ++x, o += 4) {
      const std::size_t ia = row_a + std::size_t{x} * 4;
      const std::size_t ib = row_b + std::size_t{x} * 4;
      if (!inside && (ia + 4 > a.pixels.size() || ib + 4 > b.pixels.size())) {
        o[0] = 255, o[1] = 0, o[2] = 0, o[3] = 200;
        ++differing;
        continue;
      }
      const std::uint8_t* ca = pa + ia;
      const std::uint8_t* cb = pb + ib;
      const int d = std::abs(ca[0] - cb[0]) + std::abs(ca[1] - cb[1]) + std::abs(ca[2] - cb[2]);
      if (d <= kAlikeThreshold) {
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::min(ca[c] + 30, 240));
        o[3] = 100;
      } else {
        o[0] = 220, o[1] = 38, o[2] = 38, o[3] = 180;
        ++differing;
      }
    }
  }
  PageDifference result;
  const std::uint64_t area = std::uint64_t{w} * h;
  result.percentage =
      area == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(area) * 100.0;
  auto png = encode_png_rgba(out.data(), w, h, std::size_t{w} * 4);
  if (!png) {
    log_target(kLogTarget).error("Failed to encode diff PNG: {}", png.error());
    return result;
  }
  result.png = std::move(*png);
  return result;
}

Result<CompareResult> compare_pdfs(std::string_view path_a, std::string_view path_b,
                                   const ProgressSink& progress) {
  const auto report = [&](std::uint32_t current, std::uint32_t total, std::string phase) {
    progress.report(CompareProgress{current, total, std::move(phase)});
  };
  auto checked_a = check_read_path(path_a);
  if (!checked_a) return fail(checked_a.error());
  auto checked_b = check_read_path(path_b);
  if (!checked_b) return fail(checked_b.error());

  const std::uint64_t size_a = size_or_zero(*checked_a);
  const std::uint64_t size_b = size_or_zero(*checked_b);
  if (size_a > kCompareMaxFileBytes || size_b > kCompareMaxFileBytes)
    return fail(AppError::pdf("PDF troppo grande per il confronto (max 50 MB). A: " +
                              megabytes(size_a) + " MB, B: " + megabytes(size_b) + " MB"));
  const float scale = compare_scale(size_a + size_b);

  CompareResult result;
  std::vector<PageRender> pages_a;
  std::vector<PageRender> pages_b;
  report(0, 1, "Apertura PDF A\u2026");
  std::uint32_t n_a = 0;
  {
    std::optional<EngineSession> session = lock_engine_session(*checked_a);
    if (!session) return fail(pdfium_unavailable());
    if (auto opened = session->open(); !opened)
      return fail(AppError::pdf("Errore apertura PDF A: " + opened.error().message()));
    const int count = session->api().FPDF_GetPageCount(session->doc.get());
    result.total_pages_a = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    n_a = std::min(result.total_pages_a, kComparePageCap);
    for (std::uint32_t i = 0; i < n_a; ++i) {
      report(i + 1, 2 * n_a, page_phase("A", i + 1, n_a));
      auto page = render(*session, i, scale);
      pages_a.push_back(page ? std::move(*page) : filler_after(pages_a));
    }
  }
  report(n_a, 2 * n_a, "Apertura PDF B\u2026");
  std::uint32_t t = n_a;
  {
    std::optional<EngineSession> session = lock_engine_session(*checked_b);
    if (!session) return fail(pdfium_unavailable());
    if (auto opened = session->open(); !opened)
      return fail(AppError::pdf("Errore apertura PDF B: " + opened.error().message()));
    const int count = session->api().FPDF_GetPageCount(session->doc.get());
    result.total_pages_b = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    const std::uint32_t n_b = std::min(result.total_pages_b, kComparePageCap);
    t = std::max(n_a, n_b);
    for (std::uint32_t i = 0; i < t; ++i) {
      report(t + 1 + i, 2 * t, page_phase("B", i + 1, t));
      if (i >= result.total_pages_b) {
        pages_b.push_back(filler_like(pages_a, i));
        continue;
      }
      auto page = render(*session, i, scale);
      pages_b.push_back(page ? std::move(*page) : filler_after(pages_b));
    }
  }
  for (std::uint32_t i = n_a; i < t; ++i) pages_a.push_back(filler_like(pages_b, i));
  report(2 * t, 2 * t, "Calcolo differenze\u2026");

  for (std::uint32_t j = 0; j < t; ++j) {
    auto a = decode(pages_a[j].png);
    if (!a) return fail(a.error());
    auto b = decode(pages_b[j].png);
    if (!b) return fail(b.error());
    const PageDifference difference = diff_page_images(*a, *b);
    result.diffs.push_back(PageDiff{j, base64_encode(pages_a[j].png), base64_encode(pages_b[j].png),
                                    base64_encode(difference.png), difference.percentage});
    // Each page's pictures are only needed once.
    pages_a[j].png = {};
    pages_b[j].png = {};
  }
  return result;
}

}  // namespace quiva
