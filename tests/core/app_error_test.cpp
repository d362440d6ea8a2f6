#include "core/app_error.h"

#include <gtest/gtest.h>

namespace quiva {
namespace {

struct ErrorCase {
  const char* name;
  AppError error;
  const char* kind;
  const char* code;
  const char* message;
  const char* display;
};

TEST(AppError, KindCodeMessageAndDisplayOfEveryVariant) {
  const ErrorCase cases[] = {
      {"pdf", AppError::pdf("x"), "pdf", "pdf", "x", "PDF error: x"},
      {"ai", AppError::ai("quota"), "ai", "ai", "quota", "AI error: quota"},
      {"file not found, empty text", AppError::file_not_found(""), "file_not_found",
       "file_not_found", "", "File not found: "},
      {"invalid page 7", AppError::invalid_page(7), "invalid_page", "invalid_page", "7",
       "Invalid page number: 7"},
      {"invalid page 0", AppError::invalid_page(0), "invalid_page", "invalid_page", "0",
       "Invalid page number: 0"},
      {"invalid page max", AppError::invalid_page(4294967295u), "invalid_page", "invalid_page",
       "4294967295", "Invalid page number: 4294967295"},
      {"auth", AppError::auth("scaduto"), "auth", "auth", "scaduto", "Auth error: scaduto"},
      {"io", AppError::io("Permission denied"), "io", "io", "Permission denied",
       "IO error: Permission denied"},
      {"network", AppError::network("timeout"), "network", "network", "timeout",
       "Network error: timeout"},
      {"coded pdf", pdf_error("last_page", "Impossibile eliminare l'unica pagina"), "pdf",
       "last_page", "Impossibile eliminare l'unica pagina", "Impossibile eliminare l'unica pagina"},
      {"coded auth", auth_error("auth_no_login", "Nessun login in corso"), "auth", "auth_no_login",
       "Nessun login in corso", "Nessun login in corso"},
      {"coded ai",
       AppError::coded("ai", "pdfium_unavailable", "PDFium non disponibile per estrarre il testo"),
       "ai", "pdfium_unavailable", "PDFium non disponibile per estrarre il testo",
       "PDFium non disponibile per estrarre il testo"},
      {"pdfium unavailable", pdfium_unavailable(), "pdf", "pdfium_unavailable",
       "PDFium non disponibile", "PDFium non disponibile"},
      {"message never repeats the lead-in", AppError::pdf("Path non valido: vuoto"), "pdf", "pdf",
       "Path non valido: vuoto", "PDF error: Path non valido: vuoto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.display(), c.display);

    const nlohmann::json value = error_to_invoke_value(c.error);
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value.size(), 3u);
    EXPECT_EQ(value.at("kind"), c.kind);
    EXPECT_EQ(value.at("code"), c.code);
    EXPECT_EQ(value.at("message"), c.message);
  }
}

TEST(AppError, InvokeValueSerialisesWithSortedKeys) {
  EXPECT_EQ(error_to_invoke_value(AppError::invalid_page(7)).dump(),
            R"({"code":"invalid_page","kind":"invalid_page","message":"7"})");
  EXPECT_EQ(
      error_to_invoke_value(pdf_error("last_page", "Impossibile eliminare l'unica pagina")).dump(),
      R"({"code":"last_page","kind":"pdf","message":"Impossibile eliminare l'unica pagina"})");
}

TEST(AppError, SameCodeUnderTwoKindsStaysDistinct) {
  const AppError pdf = pdfium_unavailable();
  const AppError ai =
      AppError::coded("ai", "pdfium_unavailable", "PDFium non disponibile per estrarre il testo");
  EXPECT_EQ(pdf.code(), ai.code());
  EXPECT_NE(pdf.kind(), ai.kind());
  EXPECT_NE(error_to_invoke_value(pdf), error_to_invoke_value(ai));
}

TEST(AppError, InvalidPageKeepsItsNumberAndOtherVariantsHaveNone) {
  EXPECT_EQ(AppError::invalid_page(12).page(), 12u);
  EXPECT_EQ(AppError::pdf("12").page(), 0u);
  EXPECT_EQ(AppError::invalid_page(12).variant(), AppError::Variant::InvalidPage);
  // A plain Pdf error and a coded one of kind and code "pdf" are different variants.
  EXPECT_NE(AppError::pdf("x"), AppError::coded("pdf", "pdf", "x"));
  EXPECT_EQ(AppError::coded("pdf", "pdf", "x").display(), "x");
}

}  // namespace
}  // namespace quiva
