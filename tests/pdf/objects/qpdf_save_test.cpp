// save_qpdf with a rewrite of the written bytes: the target gets the bytes as the hook leaves
// them, and a refusing hook leaves the target as it was.
#include "pdf/objects/qpdf_save.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/docs_fixtures.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

class SaveRewrite : public DocsTest {
 protected:
  void SetUp() override {
    PdfSpec spec;
    spec.pages = 2;
    write_file(input, make_pdf(spec));
  }
  std::string input = dir.str("in.pdf");
  std::string output = dir.str("out.pdf");
};

TEST_F(SaveRewrite, TargetGetsTheRewrittenBytes) {
  auto pdf = qpdf_load_file(input);
  ASSERT_TRUE(pdf);
  QpdfSaveOptions options;
  std::string seen;
  options.rewrite = [&](std::string& bytes) -> Result<void> {
    seen = bytes;
    bytes += "% rewritten\n";
    return {};
  };
  ASSERT_TRUE(save_qpdf(**pdf, output, options));
  // The hook saw the whole file, and the file holds what the hook left.
  EXPECT_THAT(seen, StartsWith("%PDF-"));
  EXPECT_THAT(seen, EndsWith("%%EOF\n"));
  EXPECT_EQ(read_file(output), seen + "% rewritten\n");
}

TEST_F(SaveRewrite, RefusalLeavesTheTargetAlone) {
  write_file(output, "old content");
  auto pdf = qpdf_load_file(input);
  ASSERT_TRUE(pdf);
  QpdfSaveOptions options;
  options.rewrite = [](std::string& bytes) -> Result<void> {
    bytes.clear();
    return fail(AppError::pdf("no"));
  };
  auto saved = save_qpdf(**pdf, output, options);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().stage, QpdfSaveError::Stage::Rewrite);
  EXPECT_EQ(saved.error().error.message(), "no");
  EXPECT_EQ(read_file(output), "old content");
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_THAT(e.path().filename().string(), Not(StartsWith(".")));
  }
}

}  // namespace
}  // namespace quiva
