#include "pdf/render/compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "core/logging.h"
#include "core/ordered_jobs.h"
#include "core/path_policy.h"
#include "pdf/content/images.h"
#include "pdf/engine/pdfium.h"
#include "pdf/engine/session.h"
#include "pdf/render/png_encode.h"
#include "pdf/render/render.h"

namespace quiva {

namespace {

constexpr std::uint32_t kFillerWidth = 400;
constexpr std::uint32_t kFillerHeight = 560;
constexpr int kAlikeThreshold = 30;
constexpr std::string_view kLogTarget = "quiva_desktop_lib::pdf::compare";

// A page image as it goes into the reply, with its pixels while they are small enough to keep
// (a larger one is decoded again from its PNG when the difference is made).
struct PageRender {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<RgbaPixels> pixels;
};

// Pixels kept per page image between the render and the difference: 4 Mpx (16 MiB).
constexpr std::uint64_t kKeptPixels = std::uint64_t{1} << 22;

PageRender filler(std::uint32_t width, std::uint32_t height) {
  PageRender page{blank_page_png(width, height), width, height, std::nullopt};
  if (!page.png.empty() && std::uint64_t{width} * height <= kKeptPixels)
    page.pixels = RgbaPixels{width, height, std::string(std::size_t{width} * height * 4, '\xff')};
  return page;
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

// Page `index` of the read-checked `path` rendered through an engine instance of its own, or
// nothing when it cannot be (the renderer's size limits included). The instance is let go
// before the PNG is made.
std::optional<PageRender> render(const std::string& path, std::uint32_t index, float scale) {
  std::optional<RenderedPixels> pixels;
  {
    std::optional<EngineSession> session = lock_reading_session(path);
    if (!session) return std::nullopt;
    auto rendered = render_page_pixels(*session, index, scale);
    if (!rendered) return std::nullopt;
    pixels = std::move(*rendered);
  }
  auto encoded = encode_rendered_page(*pixels);
  if (!encoded) return std::nullopt;
  PageRender page{std::move(encoded->png), pixels->width, pixels->height, std::nullopt};
  if (std::uint64_t{page.width} * page.height <= kKeptPixels)
    page.pixels =
        RgbaPixels{page.width, page.height, std::string(pixels->rgba.begin(), pixels->rgba.end())};
  return page;
}

// The document's page count, through an engine instance that keeps it open for the renders;
// the engine's error text when it cannot be opened.
Result<std::uint32_t> open_count(const std::string& path) {
  std::optional<EngineSession> session = lock_reading_session(path);
  if (!session) return fail(pdfium_unavailable());
  if (auto opened = session->open(); !opened) return fail(opened.error());
  const int count = session->api().FPDF_GetPageCount(session->doc.get());
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

Result<RgbaPixels> decode(const std::vector<std::uint8_t>& png) {
  auto image =
      decode_image(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!image) return fail(AppError::pdf("Decodifica fallita: " + image.error().message()));
  return RgbaPixels{image->width, image->height, std::move(image->pixels)};
}

// The pixels of a page image: the ones kept, else its PNG decoded. An image without a PNG (its
// encoder failed) is not decoded either, as the reply could not carry it.
Result<RgbaPixels> pixels_of(PageRender& page) {
  if (page.pixels && !page.png.empty()) return std::move(*page.pixels);
  return decode(page.png);
}

// The pixel rule over one row of `width` pixels that lie inside both pictures; returns how many
// differ.
std::uint32_t diff_row(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                       std::uint32_t width) {
  std::uint32_t differing = 0;
  for (std::uint32_t x = 0; x < width; ++x, a += 4, b += 4, out += 4) {
    const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    const bool alike = d <= kAlikeThreshold;
    out[0] = alike ? static_cast<std::uint8_t>(std::min(a[0] + 30, 240)) : 220;
    out[1] = alike ? static_cast<std::uint8_t>(std::min(a[1] + 30, 240)) : 38;
    out[2] = alike ? static_cast<std::uint8_t>(std::min(a[2] + 30, 240)) : 38;
    out[3] = alike ? 100 : 180;
    differing += alike ? 0 : 1;
  }
  return differing;
}

// The engine instances the renders may use side by side, and no more threads than cores.
std::size_t worker_count() {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(engine_instance_count(), 1, cores);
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
    // Whole rows of both pictures inside their buffers: the common case, a row at a time.
    if (row_a + std::size_t{w} * 4 <= a.pixels.size() &&
        row_b + std::size_t{w} * 4 <= b.pixels.size()) {
      differing += diff_row(pa + row_a, pb + row_b, o, w);
      continue;
    }
    // A buffer shorter than its size claims: a pixel past its end differs.
    for (std::uint32_t x = 0; x < w; ++x, o += 4) {
      const std::size_t ia = row_a + std::size_t{x} * 4;
      const std::size_t ib = row_b + std::size_t{x} * 4;
      if (ia + 4 > a.pixels.size() || ib + 4 > b.pixels.size()) {
        o[0] = 255, o[1] = 0, o[2] = 0, o[3] = 200;
        ++differing;
        continue;
      }
      differing += diff_row(pa + ia, pb + ib, o, 1);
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
  report(0, 1, "Apertura PDF A\u2026");
  auto count_a = open_count(*checked_a);
  if (!count_a) {
    if (count_a.error().code() == "pdfium_unavailable") return fail(count_a.error());
    return fail(AppError::pdf("Errore apertura PDF A: " + count_a.error().message()));
  }
  result.total_pages_a = *count_a;
  const std::uint32_t n_a = std::min(result.total_pages_a, kComparePageCap);
  // B is opened now so that its pages render beside A's; a failure is reported in its turn,
  // after A's pages.
  auto count_b = open_count(*checked_b);
  result.total_pages_b = count_b ? *count_b : 0;
  const std::uint32_t n_b = std::min(result.total_pages_b, kComparePageCap);
  const std::uint32_t t = std::max(n_a, n_b);

  // Jobs 0 .. n_a - 1 render A's pages, then B's pages that exist (none when B did not open).
  const std::uint32_t renders_b = count_b ? std::min(n_b, t) : 0;
  std::vector<std::optional<PageRender>> rendered(std::size_t{n_a} + renders_b);
  const std::size_t workers = worker_count();
  {
    OrderedJobs renders(rendered.size(), workers, [&](std::size_t job) {
      if (job < n_a)
        rendered[job] = render(*checked_a, static_cast<std::uint32_t>(job), scale);
      else
        rendered[job] = render(*checked_b, static_cast<std::uint32_t>(job - n_a), scale);
    });
    std::vector<PageRender> pages_a;
    std::vector<PageRender> pages_b;
    for (std::uint32_t i = 0; i < n_a; ++i) {
      report(i + 1, 2 * n_a, page_phase("A", i + 1, n_a));
      renders.wait(i);
      pages_a.push_back(rendered[i] ? std::move(*rendered[i]) : filler_after(pages_a));
    }
    report(n_a, 2 * n_a, "Apertura PDF B\u2026");
    if (!count_b) {
      if (count_b.error().code() == "pdfium_unavailable") return fail(count_b.error());
      return fail(AppError::pdf("Errore apertura PDF B: " + count_b.error().message()));
    }
    for (std::uint32_t i = 0; i < t; ++i) {
      report(t + 1 + i, 2 * t, page_phase("B", i + 1, t));
      if (i >= result.total_pages_b) {
        pages_b.push_back(filler_like(pages_a, i));
        continue;
      }
      renders.wait(n_a + i);
      std::optional<PageRender>& page = rendered[n_a + i];
      pages_b.push_back(page ? std::move(*page) : filler_after(pages_b));
    }
    for (std::uint32_t i = n_a; i < t; ++i) pages_a.push_back(filler_like(pages_b, i));
    report(2 * t, 2 * t, "Calcolo differenze\u2026");

    // The differences side by side too; each page's pictures are let go once in the reply.
    std::vector<Result<PageDiff>> diffs(t, fail(AppError::pdf("")));
    OrderedJobs compare(t, workers, [&](std::size_t j) {
      diffs[j] = [&]() -> Result<PageDiff> {
        auto a = pixels_of(pages_a[j]);
        if (!a) return fail(a.error());
        auto b = pixels_of(pages_b[j]);
        if (!b) return fail(b.error());
        const PageDifference difference = diff_page_images(*a, *b);
        PageDiff diff{static_cast<std::uint32_t>(j), base64_encode(pages_a[j].png),
                      base64_encode(pages_b[j].png), base64_encode(difference.png),
                      difference.percentage};
        pages_a[j] = {};
        pages_b[j] = {};
        return diff;
      }();
    });
    for (std::uint32_t j = 0; j < t; ++j) {
      compare.wait(j);
      if (!diffs[j]) return fail(diffs[j].error());
      result.diffs.push_back(std::move(*diffs[j]));
    }
  }
  return result;
}

}  // namespace quiva
