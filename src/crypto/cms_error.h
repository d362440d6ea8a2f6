// The error of the signature module (PKCS#12, CMS construction and verification), its texts,
// and the AppError a command returns for it.
#pragma once

#include <string>

#include "core/app_error.h"

namespace quiva {

struct CmsError {
  enum class Kind {
    WrongPassword,
    NoKeyWithCertificate,
    UnsupportedKeyType,
    UnsupportedAlgorithm,
    InvalidStructure,
    SignerCertificateMissing,
    SigningFailed,
  };
  Kind kind;
  std::string payload;

  static CmsError wrong_password() { return {Kind::WrongPassword, {}}; }
  static CmsError no_key_with_certificate() { return {Kind::NoKeyWithCertificate, {}}; }
  static CmsError unsupported_key_type(std::string p) {
    return {Kind::UnsupportedKeyType, std::move(p)};
  }
  static CmsError unsupported_algorithm(std::string p) {
    return {Kind::UnsupportedAlgorithm, std::move(p)};
  }
  static CmsError invalid_structure(std::string p) {
    return {Kind::InvalidStructure, std::move(p)};
  }
  static CmsError signer_certificate_missing() { return {Kind::SignerCertificateMissing, {}}; }
  static CmsError signing_failed(std::string p) { return {Kind::SigningFailed, std::move(p)}; }

  // The Italian message, payload included ("Tipo di chiave non supportato: 1.3.101.112").
  std::string message() const;
  bool operator==(const CmsError&) const = default;
};

template <typename T>
using CmsResult = tl::expected<T, CmsError>;

inline tl::unexpected<CmsError> cms_fail(CmsError e) {
  return tl::unexpected<CmsError>(std::move(e));
}

// WrongPassword: the coded "pdf" error cert_wrong_password; every other kind: AppError::pdf
// with the whole message.
AppError map_cms_error(const CmsError& error);

// The text of OpenSSL's most recent error on this thread (the queue is emptied), or `fallback`.
std::string openssl_error_text(const char* fallback = "errore della libreria crittografica");

}  // namespace quiva
