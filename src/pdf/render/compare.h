// compare_pdfs: the first pages of two documents rendered small, paired page by page, with an
// image of their differing pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "core/progress.h"

namespace quiva {

// The most pages compared of each document, and the largest file compared (bytes, inclusive).
inline constexpr std::uint32_t kComparePageCap = 10;
inline constexpr std::uint64_t kCompareMaxFileBytes = 52428800;

// One compared page: the two renders (or white fillers) and the difference, PNGs in standard
// Base64; the share of differing pixels of the common area in percent.
struct PageDiff {
  std::uint32_t page = 0;
  std::string image_a;
  std::string image_b;
  std::string diff_image;
  double diff_percentage = 0;
};

// {"total_pages_a", "total_pages_b", "diffs"}: the full page counts and one entry per compared
// page.
struct CompareResult {
  std::uint32_t total_pages_a = 0;
  std::uint32_t total_pages_b = 0;
  std::vector<PageDiff> diffs;
};

void to_json(nlohmann::ordered_json& out, const PageDiff& diff);
void to_json(nlohmann::ordered_json& out, const CompareResult& result);

// The render scale for two files of `total_bytes` together: 0.5 up to 5 MiB, 0.35 up to 20 MiB,
// 0.25 above.
float compare_scale(std::uint64_t total_bytes);

// An 8-bit RGBA picture, rows from the top.
struct RgbaPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;  // width * height * 4 bytes
};

struct PageDifference {
  std::vector<std::uint8_t> png;  // empty when it cannot be encoded
  double percentage = 0;
};

// The difference of the common top-left area of two pictures: a pixel pair whose red, green
// and blue differ by at most 30 in sum is alike and drawn as A's colour lightened by 30 per
// channel (at most 240) at alpha 100; any other pair differs and is drawn (220, 38, 38, 180).
PageDifference diff_page_images(const RgbaPixels& a, const RgbaPixels& b);

// A white page of width x height as an RGBA PNG; empty when it cannot be encoded.
std::vector<std::uint8_t> blank_page_png(std::uint32_t width, std::uint32_t height);

// compare_pdfs {pathA, pathB}: the read checks; "PDF troppo grande per il confronto (max 50 MB).
// A: {} MB, B: {} MB"; pdfium_unavailable(); "Errore apertura PDF A: " / "... B: " + cause;
// "Decodifica fallita: " + cause. The first 10 pages of each are rendered (a page that cannot
// be rendered, within the renderer's size limits, becomes a white filler of the previous
// page's size) and the shorter document is padded with fillers. The pages of both render side
// by side, one per engine instance of the pool, and the differences are made side by side too;
// every step is still reported to `progress` ("compare-progress") in its order, a page once
// those before it are done. Nothing is written.
[[nodiscard]] Result<CompareResult> compare_pdfs(std::string_view path_a, std::string_view path_b,
                                                 const ProgressSink& progress);

}  // namespace quiva
