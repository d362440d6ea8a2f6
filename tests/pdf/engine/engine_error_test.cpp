#include "pdf/engine/engine_error.h"

#include <gtest/gtest.h>

#include "pdfium/fpdf_types.h"

namespace quiva {
namespace {

TEST(PdfEngineError, TextsFillPlaceholdersInPlainDecimal) {
  struct Case {
    const char* name;
    PdfEngineError error;
    PdfEngineError::Variant variant;
    const char* text;
  };
  const Case cases[] = {
      {"load", PdfEngineError::load("No such file or directory"), PdfEngineError::Variant::Load,
       "PDF load error: No such file or directory"},
      {"write", PdfEngineError::write("disk full"), PdfEngineError::Variant::Write,
       "PDF write error: disk full"},
      {"index past the end", PdfEngineError::invalid_page_index(5, 3),
       PdfEngineError::Variant::InvalidPageIndex, "Invalid page index 5 (document has 3 pages)"},
      {"largest index, no grouping", PdfEngineError::invalid_page_index(4294967295u, 1000000),
       PdfEngineError::Variant::InvalidPageIndex,
       "Invalid page index 4294967295 (document has 1000000 pages)"},
      {"render limits", PdfEngineError::render_limits(12000, 9000, 10000, 64000000),
       PdfEngineError::Variant::RenderLimits,
       "Render dimensions 12000x9000 exceed limits (max 10000 px per side, 64000000 px total)"},
      {"64-bit total", PdfEngineError::render_limits(1, 2, 3, 18446744073709551615ull),
       PdfEngineError::Variant::RenderLimits,
       "Render dimensions 1x2 exceed limits (max 3 px per side, 18446744073709551615 px total)"},
      {"size below 1x1 travels as Load",
       PdfEngineError::load("Invalid render dimensions 0x0: must be at least 1x1"),
       PdfEngineError::Variant::Load,
       "PDF load error: Invalid render dimensions 0x0: must be at least 1x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.variant(), c.variant);
    EXPECT_EQ(c.error.message(), c.text);
  }
}

// The engine's own failure codes get their own errors; PDFium's codes and others are not
// the engine's to name.
TEST(PdfEngineError, MapsTheEngineOwnCodes) {
  const auto timeout = PdfEngineError::from_engine_code(QUIVA_ENGINE_ERR_TIMEOUT);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->variant(), PdfEngineError::Variant::EngineTimeout);
  EXPECT_EQ(timeout->message(), "Il motore PDF ha impiegato troppo tempo: operazione interrotta");
  const auto space = PdfEngineError::from_engine_code(QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->variant(), PdfEngineError::Variant::EngineNoAddressSpace);
  EXPECT_EQ(space->message(),
            "Il motore PDF non è riuscito a riservare la sua memoria (limite della memoria "
            "virtuale troppo basso)");
  for (unsigned long code : {0ul, 1ul, 6ul, 1000ul, 1003ul}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(PdfEngineError::from_engine_code(code));
  }
}

TEST(PdfEngineError, BecomesPlainPdfAppErrorOnTheWire) {
  const AppError e = PdfEngineError::invalid_page_index(5, 3).to_app_error();
  EXPECT_EQ(e.variant(), AppError::Variant::Pdf);
  EXPECT_EQ(e.display(), "PDF error: Invalid page index 5 (document has 3 pages)");
  EXPECT_EQ(
      error_to_invoke_value(e).dump(),
      R"j({"code":"pdf","kind":"pdf","message":"Invalid page index 5 (document has 3 pages)"})j");
}

TEST(PdfEngineError, ResultConversionKeepsValueOrConvertsError) {
  EXPECT_EQ(to_app_result(EngineResult<int>(7)).value(), 7);
  const Result<int> r = to_app_result(EngineResult<int>(fail(PdfEngineError::write("x"))));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::pdf("PDF write error: x"));
}

}  // namespace
}  // namespace quiva
