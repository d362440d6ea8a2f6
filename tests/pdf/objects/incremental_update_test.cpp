#include "pdf/objects/incremental_update.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::run_program;
using testing_support::ScratchDir;

TEST(IncrementalUpdate, TheLastSectionIsFoundOnlyWhereStartxrefPointsAtOne) {
  const std::string table = testing_support::flat_pdf(1);
  const std::size_t table_at = table.rfind("xref\n0 ");
  ScratchDir dir;
  const std::string flat = dir.write("flat.pdf", table);
  ASSERT_TRUE(run_program("qpdf", {"--object-streams=generate", flat, dir / "stream.pdf"}).ok());
  const std::string stream = testing_support::read_file(dir / "stream.pdf");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<XrefSection::Kind> kind;
  };
  const Case cases[] = {
      {"table", table, XrefSection::Kind::Table},
      {"stream", stream, XrefSection::Kind::Stream},
      {"offset past the end", table + "startxref\n99999999\n%%EOF\n", std::nullopt},
      {"offset inside an object", table + "startxref\n20\n%%EOF\n", std::nullopt},
      {"no %%EOF after the offset", table.substr(0, table.size() - 6), std::nullopt},
      {"no startxref", "%PDF-1.4\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find_last_xref_section(c.bytes);
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    if (!found) continue;
    EXPECT_EQ(found->kind, *c.kind);
    if (*c.kind == XrefSection::Kind::Table) EXPECT_EQ(found->offset, table_at);
  }
}

TEST(IncrementalUpdate, AppendedObjectsReadBackThroughTheNewSection) {
  ScratchDir dir;
  const std::string flat = dir.write("flat.pdf", testing_support::flat_pdf(1));
  ASSERT_TRUE(run_program("qpdf", {"--object-streams=generate", flat, dir / "stream.pdf"}).ok());
  for (const std::string& input : {flat, dir / "stream.pdf"}) {
    SCOPED_TRACE(input);
    const std::string original = testing_support::read_file(input);
    auto previous = find_last_xref_section(original);
    ASSERT_TRUE(previous);
    // The catalog changed, objects 40 and 41 new: two runs in the section.
    const std::string trailer = run_program("qpdf", {"--show-object=trailer", input}).output;
    const std::size_t at = trailer.find("/Root ");
    ASSERT_NE(at, std::string::npos);
    const int root = std::stoi(trailer.substr(at + 6));
    std::string catalog =
        run_program("qpdf", {"--show-object=" + std::to_string(root), input}).output;
    catalog = catalog.substr(0, catalog.rfind(">>")) + "/Extra 40 0 R >>";
    const std::vector<UpdateObject> objects = {
        {root, 0, catalog},
        {40, 0, "(nuovo)"},
        {41, 0, "[40 0 R]"},
    };
    auto update = write_incremental_update(original, *previous, objects, 5,
                                           "/Root " + std::to_string(root) + " 0 R");
    ASSERT_EQ(update.body_offsets.size(), 3u);
    EXPECT_EQ(update.bytes.compare(0, original.size(), original), 0);
    EXPECT_EQ(update.bytes.compare(update.body_offsets[1], 7, "(nuovo)"), 0);
    const std::string out = dir.write("out.pdf", update.bytes);
    auto check =
        run_program("qpdf", {"--check", out}, {.stderr_to = testing_support::Stderr::kMerged});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    auto shown = run_program("qpdf", {"--show-object=40", out});
    EXPECT_EQ(shown.output, "(nuovo)\n");
    auto extra = run_program("qpdf", {"--show-object=" + std::to_string(root), out});
    EXPECT_NE(extra.output.find("/Extra 40 0 R"), std::string::npos) << extra.output;
    auto last = run_program("qpdf", {"--show-object=trailer", out});
    EXPECT_NE(last.output.find("/Prev " + std::to_string(previous->offset)), std::string::npos)
        << last.output;
  }
}

}  // namespace
}  // namespace quiva
