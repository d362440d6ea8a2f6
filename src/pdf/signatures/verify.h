// Command verify_pdf_signature: every signature a PDF carries, read from the raw bytes of the
// file (every revision of an incrementally updated file included, in the order of their
// /ByteRange arrays), with what it covers, whether its bytes and CMS check out, who signed and
// whether the signer leads to a trusted root. The file is never changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.h"
#include "crypto/trust.h"
#include "pdf/signatures/byte_range.h"

namespace quiva {

// One signature; JSON keys in this order.
struct SignatureVerification {
  std::uint32_t index = 0;
  std::string integrity = "unverifiable";  // "unverifiable", "intact" or "broken"
  bool digest_matches = false;
  bool trust_chain_verified = false;
  std::optional<TrustFailure> trust_failure;
  bool self_signed = false;
  std::string signer;
  std::string issuer;
  std::string valid_from;
  std::string valid_to;
  std::optional<std::string> signing_time;
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> sub_filter;
  ByteRange byte_range{};
  std::optional<ByteRangeCoverage> coverage;
  std::optional<std::string> detail;  // the Italian reason of "unverifiable"
};

void to_json(nlohmann::ordered_json& j, const ByteRangeCoverage& coverage);
void to_json(nlohmann::ordered_json& j, const SignatureVerification& record);

// The records of the file's bytes, with the given roots and time (the command reads the roots
// once, and only when there is a /ByteRange array).
std::vector<SignatureVerification> verify_signatures_in(std::string_view bytes,
                                                        const std::vector<std::string>& roots,
                                                        std::chrono::system_clock::time_point now);

// The command. Fails only when the path is refused, the file does not exist ("file_not_found")
// or cannot be read ("io", "Lettura PDF fallita: {}"); every fault of one signature is in its
// record.
[[nodiscard]] Result<std::vector<SignatureVerification>> verify_pdf_signature(
    std::string_view path);

}  // namespace quiva
