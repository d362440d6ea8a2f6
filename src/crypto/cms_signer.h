// Building the detached CMS SignedData (RFC 5652) that a PDF signature carries in its /Contents:
// one SignerInfo with the signed attributes contentType, signingTime and messageDigest, the
// signer certificate and its chain, encoded by our own DER writer. RSA signs with PKCS#1 v1.5
// (or RSASSA-PSS when the certificate's key is id-RSASSA-PSS), EC keys with ECDSA whose nonce
// is derived deterministically (RFC 6979), so that the same bytes signed at the same second
// give the same CMS.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/cms_error.h"
#include "crypto/digest.h"
#include "crypto/identity.h"

namespace quiva {

// SHA-384 for a P-384 key, SHA-256 for the others.
DigestKind signing_digest(const SigningIdentity& identity);

using SigningTime = std::chrono::system_clock::time_point;

// An Attribute: SEQUENCE { type, SET OF { value } }; `value` is a whole encoding.
CmsResult<std::string> make_attribute(std::string_view type_oid, std::string_view value);

// The signed attributes as a universal SET OF (tag 0x31) in DER order: contentType id-data,
// signingTime (UTCTime up to 2049, GeneralizedTime after) and messageDigest.
CmsResult<std::string> build_signed_attributes(std::string_view digest, SigningTime time);

// The AlgorithmIdentifier of the SignerInfo's signatureAlgorithm for this identity.
std::string signature_algorithm(const SigningIdentity& identity, DigestKind digest);

// The DER of the ContentInfo around the SignedData. `signed_attributes` is the SET OF (0x31)
// that build_signed_attributes gives; it is written with the [0] IMPLICIT tag.
CmsResult<std::string> build_signed_data(const SigningIdentity& identity, DigestKind digest,
                                         std::string_view signed_attributes,
                                         std::string_view signature);

// The signature of `message` with the identity's key (PKCS#1 v1.5, PSS with a salt as long as
// the hash, or deterministic ECDSA as a DER SEQUENCE of r and s).
CmsResult<std::string> sign_bytes(const SigningIdentity& identity, DigestKind digest,
                                  std::string_view message);

// The whole detached CMS over `content`.
CmsResult<std::string> sign_detached(const SigningIdentity& identity, std::string_view content,
                                     SigningTime time);

// The same with its parts, for a caller that checks the signature before using it.
struct DetachedCms {
  std::string der;
  std::string content_digest;
  std::string signed_attributes;  // the SET OF (0x31) that was signed
  std::string signature;
};
CmsResult<DetachedCms> sign_detached_cms(const SigningIdentity& identity, std::string_view content,
                                         SigningTime time);

// The length of a CMS of the same shape with the largest values the real one can hold (time
// 2099-12-31 23:59:59 UTC, a signature of 0xFF bytes as long as the largest possible one).
CmsResult<std::size_t> build_trial_cms(const SigningIdentity& identity);

// The RFC 6979 signature (r, s as big-endian bytes of the curve's order length) of `digest`
// with the private scalar `secret` on P-256 (SHA-256) or P-384 (SHA-384). Exposed for the
// standard's test vectors.
struct EcdsaSignature {
  std::string r;
  std::string s;
};
CmsResult<EcdsaSignature> deterministic_ecdsa(SignerKeyKind curve, std::string_view secret,
                                              std::string_view digest);

// Checks a signature over `message` with the public key of `certificate_der`, as a verifier
// would for this identity's algorithms. Used to refuse a signature that could not verify.
bool verify_with_certificate(const std::string& certificate_der, const SigningIdentity& identity,
                             DigestKind digest, std::string_view message,
                             std::string_view signature);

}  // namespace quiva
