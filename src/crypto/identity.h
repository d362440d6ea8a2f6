// The signing identity read from a PKCS#12 file (.p12, .pfx): the private key, the signer
// certificate and the rest of its chain.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "core/app_error.h"
#include "crypto/certificate.h"
#include "crypto/cms_error.h"

namespace quiva {

struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using EvpPkey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

enum class SignerKeyKind { Rsa, P256, P384 };

struct SigningIdentity {
  Certificate certificate;  // the signer's certificate
  SignerKeyKind kind = SignerKeyKind::Rsa;
  EvpPkey key;                     // freed (and its secret cleared) by OpenSSL
  std::vector<std::string> chain;  // DER of the other certificates, issuer by issuer
  bool pss = false;                // the certificate's key algorithm is id-RSASSA-PSS
};

// Opens the PKCS#12 bytes with the password (UTF-8, possibly empty). OpenSSL's "legacy" and
// "default" providers are loaded first, so that files encrypted with RC2 or 3DES open too.
// The key entry taken is the first by friendlyName (byte order; unnamed entries sort as "");
// its certificate is the one with the same localKeyId (else the one whose public key matches),
// and the chain follows issuer Names through the file's other certificates.
CmsResult<SigningIdentity> load_signing_identity(std::string_view file,
                                                 const std::string& password);

// Whether the identity's private key belongs to its signer certificate's public key (for an
// RSA key, modulus and exponent are compared, so that an id-RSASSA-PSS certificate matches).
bool key_matches_certificate(const SigningIdentity& identity);

// Loads OpenSSL's legacy and default providers once per process.
void ensure_crypto_providers();

// Command read_certificate_info: the summary of the signer certificate of a PKCS#12 file.
[[nodiscard]] Result<CertInfo> read_certificate_info(std::string_view certificate_path,
                                                     const std::string& certificate_password);

}  // namespace quiva
