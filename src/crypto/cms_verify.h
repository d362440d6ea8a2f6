// Verification of a detached CMS SignedData (RFC 5652) against the bytes it signs, as the PDF
// sub-filters adbe.pkcs7.detached and ETSI.CAdES.detached use it, with our own DER reader. The
// messageDigest attribute and the signature over the signed attributes are checked apart: a
// mismatch is a verdict (digest_ok or signature_ok false), not an error. BER input (indefinite
// lengths, as NSS writes) is accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/certificate.h"
#include "crypto/cms_error.h"

namespace quiva {

struct CmsVerification {
  std::string signer_certificate_der;
  std::string signer;
  std::string issuer;
  std::string valid_from;
  std::string valid_to;
  bool self_signed = false;
  std::string digest_algorithm;  // of the SignerInfo's digestAlgorithm: "SHA-256", ...
  std::vector<std::string> other_certificates_der;  // the CMS certificates but the signer's
  std::optional<std::string> signing_time;          // "YYYY-MM-DD HH:MM:SS", UTC
  bool digest_ok = false;
  bool signature_ok = false;
};

// Only the first SignerInfo is used. Errors: InvalidStructure (a decoding fault, an
// encapsulated content, no SignerInfo, no messageDigest, a bad key), SignerCertificateMissing,
// UnsupportedAlgorithm (digest, signature algorithm, curve, PSS hash).
CmsResult<CmsVerification> verify_detached_cms(std::string_view cms, std::string_view signed_bytes);

// The DER of the first SignerInfo's certificate, whatever the CMS encapsulates.
CmsResult<std::string> read_signer_certificate(std::string_view cms);

// The summary of one certificate (InvalidStructure with the decoder's text when it does not
// decode).
CmsResult<CertificateSummary> summarize_certificate_der(std::string_view der);

}  // namespace quiva
