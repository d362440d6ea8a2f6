// The error of the page operations that work through the engine: rendering, merging and
// reordering. Its texts are English; a command turns it into an AppError of the plain kind "pdf"
// (code "pdf", the text as message) before replying.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/app_error.h"

namespace quiva {

class PdfEngineError {
 public:
  enum class Variant {
    Load,
    Write,
    InvalidPageIndex,
    RenderLimits,
    EngineTimeout,
    EngineNoAddressSpace
  };

  // "PDF load error: {detail}": a file, engine, page, render or bitmap failure.
  static PdfEngineError load(std::string detail);
  // "PDF write error: {detail}": a save or image-encoder failure.
  static PdfEngineError write(std::string detail);
  // "Invalid page index {index} (document has {count} pages)".
  static PdfEngineError invalid_page_index(std::uint32_t index, std::uint32_t count);
  // "Render dimensions {w}x{h} exceed limits (max {max_side} px per side, {max_total} px total)".
  static PdfEngineError render_limits(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t max_side, std::uint64_t max_total);

  // "Il motore PDF ha impiegato troppo tempo ...": a call ran past the engine's time budget
  // (engine code QUIVA_ENGINE_ERR_TIMEOUT).
  static PdfEngineError engine_timeout();
  // "Il motore PDF non è riuscito a riservare ...": the engine could not reserve the address
  // space of its memory (engine code QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE).
  static PdfEngineError engine_no_address_space();
  // The error for one of the engine's own FPDF_GetLastError codes (QUIVA_ENGINE_ERR_* in
  // pdfium/fpdf_types.h); std::nullopt for PDFium's FPDF_ERR_* codes and anything else.
  static std::optional<PdfEngineError> from_engine_code(unsigned long code);

  Variant variant() const { return variant_; }
  // The full English text, placeholders filled in plain decimal.
  const std::string& message() const { return message_; }

  // The AppError a command replies with: kind "pdf", code "pdf", message() as its message.
  AppError to_app_error() const;

  bool operator==(const PdfEngineError&) const = default;

 private:
  PdfEngineError(Variant v, std::string message) : variant_(v), message_(std::move(message)) {}

  Variant variant_;
  std::string message_;
};

template <typename T>
using EngineResult = tl::expected<T, PdfEngineError>;

inline tl::unexpected<PdfEngineError> fail(PdfEngineError e) {
  return tl::unexpected<PdfEngineError>(std::move(e));
}

// Converts an operation's result at the command boundary.
template <typename T>
[[nodiscard]] Result<T> to_app_result(EngineResult<T> r) {
  if (!r) return tl::unexpected<AppError>(r.error().to_app_error());
  return std::move(*r);
}

}  // namespace quiva
