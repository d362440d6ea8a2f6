// The displayed page: boxes and rotation up the page tree.
#include "pdf/content/page_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pdf/content/content_fixture.h"

namespace quiva {
namespace {

using content_test::load_objects;

// A page (object 3) under a Pages node (object 2) with the entries given.
Result<PageGeometry> geometry(const std::string& page_entries,
                              const std::string& parent_entries = "",
                              const std::string& extra_object = "<< >>") {
  auto pdf = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 " + parent_entries + " >>",
                           "<< /Type /Page /Parent 2 0 R " + page_entries + " >>", extra_object});
  return page_display_geometry(pdf->getObject(3, 0));
}

TEST(PageDisplayGeometry, BoxAndRotationGiveSizeAndMatrix) {
  struct Case {
    const char* name;
    std::string page;
    std::string parent;
    float w, h;
    std::array<float, 6> m;
  };
  const Case cases[] = {
      {"plain", "/MediaBox [0 0 612 792]", "", 612, 792, {1, 0, 0, 1, 0, 0}},
      {"rotate 90", "/MediaBox [0 0 612 792] /Rotate 90", "", 792, 612, {0, 1, -1, 0, 612, 0}},
      {"rotate 180", "/MediaBox [0 0 612 792] /Rotate 180", "", 612, 792, {-1, 0, 0, -1, 612, 792}},
      {"rotate 270", "/MediaBox [0 0 612 792] /Rotate 270", "", 792, 612, {0, -1, 1, 0, 0, 792}},
      {"rotate -90", "/MediaBox [0 0 612 792] /Rotate -90", "", 792, 612, {0, -1, 1, 0, 0, 792}},
      {"rotate 450", "/MediaBox [0 0 612 792] /Rotate 450", "", 792, 612, {0, 1, -1, 0, 612, 0}},
      {"rotate 360", "/MediaBox [0 0 612 792] /Rotate 360", "", 612, 792, {1, 0, 0, 1, 0, 0}},
      {"real rotate ignored",
       "/MediaBox [0 0 612 792] /Rotate 90.0",
       "/Rotate 180",
       612,
       792,
       {-1, 0, 0, -1, 612, 792}},
      {"crop box",
       "/MediaBox [0 0 612 792] /CropBox [36 36 576 756]",
       "",
       540,
       720,
       {1, 0, 0, 1, 36, 36}},
      {"inherited media box", "", "/MediaBox [0 0 300 400]", 300, 400, {1, 0, 0, 1, 0, 0}},
      {"three numbers inherit",
       "/MediaBox [0 0 612]",
       "/MediaBox [10 20 310 420]",
       300,
       400,
       {1, 0, 0, 1, 10, 20}},
      {"inherited rotation and crop",
       "/MediaBox [0 0 612 792]",
       "/Rotate 90 /CropBox [100 100 500 700]",
       600,
       400,
       {0, 1, -1, 0, 500, 100}},
      {"box element by reference", "/MediaBox [0 0 4 0 R 792]", "", 612, 792, {1, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = geometry(c.page, c.parent, "612");
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->width, c.w);
    EXPECT_EQ(g->height, c.h);
    EXPECT_EQ(g->matrix, c.m);
  }
}

TEST(PageDisplayGeometry, RefusesWhatCannotBeShown) {
  struct Case {
    const char* name;
    std::string page;
    std::string message;
  };
  const Case cases[] = {
      {"rotate 45", "/MediaBox [0 0 612 792] /Rotate 45", "Rotazione della pagina PDF non valida"},
      {"crop outside", "/MediaBox [0 0 612 792] /CropBox [700 700 800 800]",
       "Dimensioni della pagina PDF non valide"},
      {"swapped corners", "/MediaBox [612 792 0 0]", "Dimensioni della pagina PDF non valide"},
      {"no media box", "/CropBox [0 0 100 100]", "MediaBox della pagina PDF mancante"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = geometry(c.page);
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error().message(), c.message);
  }
}

TEST(PageDisplayGeometry, AParentLoopIsRefused) {
  // Page 3 -> Pages 2 -> node 4 -> Pages 2 again.
  auto pdf = load_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
                           "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Pages /Parent 2 0 R >>"});
  auto g = page_display_geometry(pdf->getObject(3, 0));
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message(), "Ciclo nella gerarchia delle pagine PDF");
}

}  // namespace
}  // namespace quiva
