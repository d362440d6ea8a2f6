// The visible signature field of a signing: the signature dictionary with its /ByteRange and
// /Contents placeholders, the widget annotation (also the field) with its appearance, and the
// entries that hook it into the page's /Annots and the document's /AcroForm, appended to the
// input as an incremental update. The placeholders' offsets come from our own serialiser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace quiva {

struct SignatureFieldRequest {
  std::vector<std::string> lines;  // the appearance lines; empty ones are skipped
  std::uint32_t page = 0;          // 0-based
  // The field on the displayed page, fractions from its top left.
  double x = 0, y = 0, width = 0, height = 0;
  std::string signer;
  std::optional<std::string> reason;    // absent: "Firma digitale"
  std::optional<std::string> location;  // absent: ""
  std::size_t reserve = 0;              // bytes of CMS room in /Contents
  std::size_t existing_signatures = 0;  // /ByteRange arrays already in the input
};

struct PreparedSignature {
  std::string bytes;                    // the whole prepared file
  std::uint64_t contents_offset = 0;    // of the "<" of the /Contents placeholder
  std::uint64_t byte_range_offset = 0;  // of the "/ByteRange" keyword of the placeholder
  std::string field_name;
  // The input had to be rewritten whole (it could not be parsed, or its end was damaged)
  // before the update was appended; never the case when it held signatures.
  bool rewritten = false;
};

// The fixed parts of the objects, for tests.
inline constexpr const char* kSignatureFieldPrefix = "Quiva Signature ";
inline constexpr const char* kDefaultReason = "Firma digitale";
inline constexpr const char* kContactInfo = "Quiva by Bremtal";

// Reads the checked input path and returns the prepared file. Errors: "io" "Lettura PDF
// fallita: {}", "invalid_page" with the page index, "Il PDF non dichiara un catalogo", the
// refusal of an encrypted input or of a damaged one that already holds signatures, and the
// object errors of the page, /Annots, catalog and /AcroForm.
[[nodiscard]] Result<PreparedSignature> prepare_signature_field(
    const std::string& checked_path, const SignatureFieldRequest& request);

// A PDF text string in PDF syntax: PDFDocEncoding when the text has it, else UTF-16BE with
// its byte-order mark.
std::string pdf_text_string(const std::string& utf8);

}  // namespace quiva
