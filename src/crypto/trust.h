// Whether a signer certificate leads to a trusted root: the roots of the system store (or of
// SSL_CERT_FILE / SSL_CERT_DIR), the other certificates of the CMS as intermediates, validity at
// the time of the check, and an extended key usage fit for signing documents.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiva {

enum class TrustFailure {
  UnknownIssuer,
  Expired,
  NotYetValid,
  NotForDocumentSigning,
  UnsupportedAlgorithm,
  NoTrustStore,
  Other,
};

// "unknown_issuer", "expired", ... as the JSON of a verification record writes them.
const char* trust_failure_name(TrustFailure failure);

// The bundle read when neither SSL_CERT_FILE nor SSL_CERT_DIR is set.
inline constexpr const char* kSystemRootBundle = "/etc/ssl/certs/ca-certificates.crt";

// The trusted roots (DER). With SSL_CERT_FILE and/or SSL_CERT_DIR set (a ":"-separated list of
// folders), every PEM certificate of that file and of every file in those folders; otherwise
// the system bundle's roots that are valid now and usable for server authentication (no
// extended key usage, anyExtendedKeyUsage or serverAuth). Never fails: each problem is a warn
// record "store certificati di sistema: {}" and the list is what could be read.
std::vector<std::string> load_trust_roots();

// The roots of a PEM bundle that are valid now and usable for server authentication, as the
// system bundle is read; the problems met go to `errors`.
std::vector<std::string> read_system_roots(const std::string& bundle,
                                           std::vector<std::string>& errors);

// (true, none) when a path is found for one of the document signing purposes (anyExtended-
// KeyUsage, emailProtection, documentSigning, Microsoft document signing, Adobe authentic
// documents, in this order); otherwise (false, the reason).
std::pair<bool, std::optional<TrustFailure>> evaluate_trust_chain(
    std::string_view signer_der, const std::vector<std::string>& other_der,
    const std::vector<std::string>& roots, std::chrono::system_clock::time_point now);

}  // namespace quiva
