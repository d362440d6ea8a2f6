// The visual comparison: the pixel rule on tiny pictures, page pairing and fillers, progress,
// the size limits, on documents built at test time.
#include "pdf/render/compare.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/content/images.h"
#include "pdf/docs_fixtures.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

RgbaPixels pixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
  return RgbaPixels{w, h, std::string(rgba.begin(), rgba.end())};
}

RgbaImage decoded(const std::string& base64) {
  auto bytes = decode_base64_strict(base64);
  EXPECT_TRUE(bytes.has_value());
  auto image = decode_image(bytes.value_or(""));
  EXPECT_TRUE(image.has_value());
  return image ? std::move(*image) : RgbaImage{};
}

std::array<std::uint8_t, 4> pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  const auto* p = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

TEST(ComparePixels, TheRuleOnTinyPictures) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> a, b, drawn;
    bool differs;
  };
  const Case cases[] = {
      {"difference 30 is alike",
       {100, 100, 100, 255},
       {110, 110, 110, 255},
       {130, 130, 130, 100},
       false},
      {"difference 31 differs",
       {100, 100, 100, 255},
       {111, 110, 110, 255},
       {220, 38, 38, 180},
       true},
      {"white lightens to 240",
       {255, 255, 255, 255},
       {255, 255, 255, 255},
       {240, 240, 240, 100},
       false},
      {"alpha is not compared", {10, 20, 30, 0}, {10, 20, 30, 255}, {40, 50, 60, 100}, false},
      {"one channel far off", {0, 0, 0, 255}, {0, 0, 200, 255}, {220, 38, 38, 180}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageDifference d = diff_page_images(pixels(1, 1, {c.a.begin(), c.a.end()}),
                                              pixels(1, 1, {c.b.begin(), c.b.end()}));
    EXPECT_EQ(d.percentage, c.differs ? 100.0 : 0.0);
    auto image =
        decode_image(std::string_view(reinterpret_cast<const char*>(d.png.data()), d.png.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel_at(*image, 0, 0), c.drawn);
  }

  // Pictures of different sizes: only the common top-left area (2 x 1) is drawn and counted.
  const RgbaPixels a = pixels(3, 1, {0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255});
  const RgbaPixels b = pixels(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 1, 1, 1, 1, 1, 1, 1, 1});
  const PageDifference d = diff_page_images(a, b);
  EXPECT_EQ(d.percentage, 50.0);
  auto image =
      decode_image(std::string_view(reinterpret_cast<const char*>(d.png.data()), d.png.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  // A buffer shorter than its size claims: the missing pixel counts as differing.
  const PageDifference short_buffer =
      diff_page_images(pixels(2, 1, {0, 0, 0, 255}), pixels(2, 1, {0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(short_buffer.percentage, 50.0);
  EXPECT_EQ(diff_page_images(pixels(0, 0, {}), pixels(0, 0, {})).percentage, 0.0);
}

TEST(ComparePixels, ScaleByCombinedSize) {
  EXPECT_EQ(compare_scale(0), 0.5f);
  EXPECT_EQ(compare_scale(5242880), 0.5f);
  EXPECT_EQ(compare_scale(5242881), 0.35f);
  EXPECT_EQ(compare_scale(20971520), 0.35f);
  EXPECT_EQ(compare_scale(20971521), 0.25f);
}

std::string page_phase_text(const char* document, int page, int count) {
  return std::string("PDF ") + document + " \u2014 pagina " + std::to_string(page) + "/" +
         std::to_string(count);
}

// The pages render side by side on several engine instances (read when the engine is bound,
// so each test, run in a process of its own, gets them).
class Compare : public EngineDocsTest {
 protected:
  static void SetUpTestSuite() { ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0); }

  std::string doc(const std::string& name, int pages, double w = 595, double h = 842,
                  const std::string& extra = "") {
    PdfSpec spec;
    spec.pages = pages;
    spec.width = w;
    spec.height = h;
    spec.extra_content = extra;
    return dir.write(name, make_pdf(spec));
  }

  Result<CompareResult> run_compare(const std::string& a, const std::string& b) {
    events.clear();
    const ProgressSink sink([this](const std::string& name, const nlohmann::ordered_json& p) {
      EXPECT_EQ(name, "compare-progress");
      EXPECT_EQ(p["remaining_secs"], 0);
      events.push_back({p["current"].get<std::uint32_t>(), p["total"].get<std::uint32_t>(),
                        p["phase"].get<std::string>()});
    });
    return compare_pdfs(a, b, sink);
  }

  struct Event {
    std::uint32_t current, total;
    std::string phase;
  };
  std::vector<Event> events;
};

TEST_F(Compare, IdenticalDocumentsGiveZeroOnEveryPage) {
  const std::string a = doc("a.pdf", 2);
  const std::string b = doc("b.pdf", 2);
  auto r = run_compare(a, b);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->total_pages_a, 2u);
  EXPECT_EQ(r->total_pages_b, 2u);
  ASSERT_EQ(r->diffs.size(), 2u);
  for (const PageDiff& d : r->diffs) {
    SCOPED_TRACE(d.page);
    EXPECT_EQ(d.diff_percentage, 0.0);
    const RgbaImage image = decoded(d.image_a);
    // 595 x 842 points at 0.5.
    EXPECT_EQ(image.width, 297u);
    EXPECT_EQ(image.height, 421u);
    const RgbaImage diff = decoded(d.diff_image);
    EXPECT_EQ(diff.width, 297u);
    // A white corner of the page, lightened to 240 at alpha 100.
    EXPECT_EQ(pixel_at(diff, 296, 420), (std::array<std::uint8_t, 4>{240, 240, 240, 100}));
  }
  nlohmann::ordered_json json;
  to_json(json, *r);
  EXPECT_EQ(json.begin().key(), "total_pages_a");
  EXPECT_EQ(json["diffs"][0].size(), 5u);
}

TEST_F(Compare, ShorterDocumentsArePaddedAndProgressCountsUp) {
  // A has 3 pages, B 5 pages with a black box: A's pages 4 and 5 are white fillers of B's size.
  const std::string a = doc("a.pdf", 3);
  const std::string b = doc("b.pdf", 5, 595, 842, "0 0 0 rg 0 0 595 842 re f");
  auto r = run_compare(a, b);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->diffs.size(), 5u);
  EXPECT_GT(r->diffs[4].diff_percentage, 99.0);
  const RgbaImage filler = decoded(r->diffs[4].image_a);
  EXPECT_EQ(filler.width, 297u);
  EXPECT_EQ(pixel_at(filler, 10, 10), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const Event& p : events) seen.emplace_back(p.current, p.total);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {0, 1},  {1, 6},  {2, 6},  {3, 6},   {3, 6},  {6, 10},
      {7, 10}, {8, 10}, {9, 10}, {10, 10}, {10, 10}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(events.front().phase, "Apertura PDF A\u2026");
  EXPECT_EQ(events[1].phase, "PDF A \u2014 pagina 1/3");
  EXPECT_EQ(events[4].phase, "Apertura PDF B\u2026");
  EXPECT_EQ(events[9].phase, "PDF B \u2014 pagina 5/5");
  EXPECT_EQ(events.back().phase, "Calcolo differenze\u2026");
}

// The events a comparison of documents of `a` and `b` pages sends, as (current, total).
std::vector<std::pair<std::uint32_t, std::uint32_t>> expected_steps(std::uint32_t a,
                                                                    std::uint32_t b) {
  const std::uint32_t n_a = std::min(a, 10u);
  const std::uint32_t t = std::max(n_a, std::min(b, 10u));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> steps = {{0, 1}};
  for (std::uint32_t i = 1; i <= n_a; ++i) steps.emplace_back(i, 2 * n_a);
  steps.emplace_back(n_a, 2 * n_a);
  for (std::uint32_t i = 0; i < t; ++i) steps.emplace_back(t + 1 + i, 2 * t);
  steps.emplace_back(2 * t, 2 * t);
  return steps;
}

TEST_F(Compare, ProgressCountsUpInOrderWhateverThePageCounts) {
  struct Case {
    int a, b;
    std::uint32_t entries;
  };
  for (const Case c : {Case{3, 5, 5}, Case{25, 40, 10}, Case{2, 6, 6}, Case{6, 2, 6}}) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    auto r = run_compare(doc("a.pdf", c.a, 200, 200), doc("b.pdf", c.b, 200, 200));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->total_pages_a, static_cast<std::uint32_t>(c.a));
    EXPECT_EQ(r->total_pages_b, static_cast<std::uint32_t>(c.b));
    ASSERT_EQ(r->diffs.size(), c.entries);
    for (std::uint32_t j = 0; j < c.entries; ++j) EXPECT_EQ(r->diffs[j].page, j);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const Event& p : events) seen.emplace_back(p.current, p.total);
    EXPECT_EQ(seen, expected_steps(c.a, c.b));
    const int n_a = std::min(c.a, 10);
    const int t = static_cast<int>(c.entries);
    EXPECT_EQ(events[static_cast<std::size_t>(n_a)].phase, page_phase_text("A", n_a, n_a));
    EXPECT_EQ(events[events.size() - 2].phase, page_phase_text("B", t, t));
  }
}

TEST_F(Compare, EachPageIsPairedWithItsOwn) {
  // Every page of a different width (page k is 100 + k points wide); page 7 of B is turned, so
  // it alone differs. Renders finishing out of order must still land on their own pages.
  std::vector<std::string> turned(10);
  turned[6] = "/Rotate 90";
  const std::string a = dir.write("a.pdf", testing_support::flat_pdf(10));
  const std::string b = dir.write("b.pdf", testing_support::flat_pdf(10, turned));
  auto r = run_compare(a, b);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->diffs.size(), 10u);
  for (std::uint32_t j = 0; j < 10; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(decoded(r->diffs[j].image_a).width, (101 + j) / 2);
    if (j == 6) {
      EXPECT_GT(r->diffs[j].diff_percentage, 0.0);
      EXPECT_EQ(decoded(r->diffs[j].image_b).width, 100u);
    } else {
      EXPECT_EQ(r->diffs[j].diff_percentage, 0.0);
      EXPECT_EQ(decoded(r->diffs[j].image_b).width, (101 + j) / 2);
    }
  }
}

TEST_F(Compare, AHugePageBecomesABoundedFiller) {
  // 40,000 points a side at 0.5 would be 20,000 pixels: past the renderer's limit, the page is a
  // white filler of 400 x 560.
  auto r = run_compare(doc("a.pdf", 1, 40000, 40000), doc("b.pdf", 1, 40000, 40000));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->diffs.size(), 1u);
  const RgbaImage image = decoded(r->diffs[0].image_a);
  EXPECT_EQ(image.width, 400u);
  EXPECT_EQ(image.height, 560u);
}

TEST_F(Compare, Refusals) {
  const std::string good = doc("good.pdf", 1);
  // A sparse file one byte past 50 MiB, and one exactly at the limit (compared, so opened).
  const std::string big = dir / "big.pdf";
  const std::string limit = dir / "limit.pdf";
  for (const auto& [path, size] : {std::pair{big, 52428801L}, std::pair{limit, 52428800L}}) {
    write_file(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
  }
  auto too_big = run_compare(good, big);
  ASSERT_FALSE(too_big);
  EXPECT_THAT(too_big.error().message(),
              StartsWith("PDF troppo grande per il confronto (max 50 MB). A: 0.0 MB, B: 50.0 MB"));
  EXPECT_TRUE(events.empty());

  auto at_limit = run_compare(limit, good);
  ASSERT_FALSE(at_limit);
  EXPECT_THAT(at_limit.error().message(), StartsWith("Errore apertura PDF A: "));
  ASSERT_EQ(events.size(), 1u);

  auto not_b = run_compare(good, dir.write("junk.pdf", "not a pdf"));
  ASSERT_FALSE(not_b);
  EXPECT_THAT(not_b.error().message(), StartsWith("Errore apertura PDF B: "));
  EXPECT_FALSE(run_compare(good, dir / "missing.pdf"));
}

}  // namespace
}  // namespace quiva
