#include "pdf/engine/engine_error.h"

#include "pdfium/fpdf_types.h"

namespace quiva {

PdfEngineError PdfEngineError::load(std::string detail) {
  return PdfEngineError(Variant::Load, "PDF load error: " + detail);
}

PdfEngineError PdfEngineError::write(std::string detail) {
  return PdfEngineError(Variant::Write, "PDF write error: " + detail);
}

PdfEngineError PdfEngineError::invalid_page_index(std::uint32_t index, std::uint32_t count) {
  return PdfEngineError(Variant::InvalidPageIndex, "Invalid page index " + std::to_string(index) +
                                                       " (document has " + std::to_string(count) +
                                                       " pages)");
}

PdfEngineError PdfEngineError::render_limits(std::uint32_t width, std::uint32_t height,
                                             std::uint32_t max_side, std::uint64_t max_total) {
  return PdfEngineError(Variant::RenderLimits, "Render dimensions " + std::to_string(width) + "x" +
                                                   std::to_string(height) + " exceed limits (max " +
                                                   std::to_string(max_side) + " px per side, " +
                                                   std::to_string(max_total) + " px total)");
}

PdfEngineError PdfEngineError::engine_timeout() {
  return PdfEngineError(Variant::EngineTimeout,
                        "Il motore PDF ha impiegato troppo tempo: operazione interrotta");
}

PdfEngineError PdfEngineError::engine_no_address_space() {
  return PdfEngineError(Variant::EngineNoAddressSpace,
                        "Il motore PDF non è riuscito a riservare la sua memoria "
                        "(limite della memoria virtuale troppo basso)");
}

std::optional<PdfEngineError> PdfEngineError::from_engine_code(unsigned long code) {
  switch (code) {
    case QUIVA_ENGINE_ERR_TIMEOUT:
      return engine_timeout();
    case QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE:
      return engine_no_address_space();
    default:
      return std::nullopt;
  }
}

AppError PdfEngineError::to_app_error() const { return AppError::pdf(message_); }

}  // namespace quiva
