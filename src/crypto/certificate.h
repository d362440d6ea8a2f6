// X.509 certificates as the signature code reads them: the fields it needs, decoded from DER by
// our own reader (and checked by OpenSSL's decoder), the display of a Name, and the summary the
// user sees.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/der.h"

namespace quiva {

// Object identifiers shared by the signature code.
namespace oids {
inline constexpr const char* kData = "1.2.840.113549.1.7.1";
inline constexpr const char* kSignedData = "1.2.840.113549.1.7.2";
inline constexpr const char* kContentType = "1.2.840.113549.1.9.3";
inline constexpr const char* kMessageDigest = "1.2.840.113549.1.9.4";
inline constexpr const char* kSigningTime = "1.2.840.113549.1.9.5";
inline constexpr const char* kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr const char* kMgf1 = "1.2.840.113549.1.1.8";
inline constexpr const char* kRsaPss = "1.2.840.113549.1.1.10";
inline constexpr const char* kSha1WithRsa = "1.2.840.113549.1.1.5";
inline constexpr const char* kSha256WithRsa = "1.2.840.113549.1.1.11";
inline constexpr const char* kSha384WithRsa = "1.2.840.113549.1.1.12";
inline constexpr const char* kSha512WithRsa = "1.2.840.113549.1.1.13";
inline constexpr const char* kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr const char* kEcdsaSha256 = "1.2.840.10045.4.3.2";
inline constexpr const char* kEcdsaSha384 = "1.2.840.10045.4.3.3";
inline constexpr const char* kEcdsaSha512 = "1.2.840.10045.4.3.4";
inline constexpr const char* kP256 = "1.2.840.10045.3.1.7";
inline constexpr const char* kP384 = "1.3.132.0.34";
inline constexpr const char* kSha1 = "1.3.14.3.2.26";
inline constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr const char* kSha384 = "2.16.840.1.101.3.4.2.2";
inline constexpr const char* kSha512 = "2.16.840.1.101.3.4.2.3";
inline constexpr const char* kCommonName = "2.5.4.3";
inline constexpr const char* kSubjectKeyId = "2.5.29.14";
inline constexpr const char* kBasicConstraints = "2.5.29.19";
inline constexpr const char* kExtKeyUsage = "2.5.29.37";
}  // namespace oids

// The parts of one certificate. Views are not kept: every field owns its bytes.
struct Certificate {
  std::string der;
  std::string serial;      // the INTEGER's contents bytes
  std::string issuer;      // the issuer Name, whole encoding
  std::string subject;     // the subject Name, whole encoding
  std::string not_before;  // "YYYY-MM-DD HH:MM:SS"
  std::string not_after;
  std::string spki;                            // SubjectPublicKeyInfo, whole encoding
  std::string spki_algorithm;                  // dotted OID
  std::optional<std::string> spki_parameters;  // whole encoding of the parameters, if any
  std::string public_key;                      // the subjectPublicKey bits (no unused-bits byte)
  std::optional<std::string> subject_key_id;
  // Extended key usage: present or not, and its purposes (dotted).
  bool has_extended_key_usage = false;
  std::vector<std::string> extended_key_usage;
  bool is_ca = false;  // basicConstraints cA
};

// Decodes one certificate that fills `der` whole: our reader for the fields, and OpenSSL's
// X.509 decoder must accept it too. The error is a description of the fault.
der::Parsed<Certificate> parse_certificate(std::string_view der);

// The first non-blank commonName of a Name (in stored order), else its RFC 4514 text (the
// relative distinguished names from last to first). Never fails; an unreadable Name gives "".
std::string name_display(std::string_view name_der);

struct CertificateSummary {
  std::string signer;
  std::string issuer;
  std::string valid_from;
  std::string valid_to;
  bool self_signed = false;  // subject and issuer Names are the same, value by value
};

CertificateSummary certificate_summary(const Certificate& certificate);

// What the front end shows of a certificate: signer, valid_from, valid_to, issuer in that order.
struct CertInfo {
  std::string signer;
  std::string valid_from;
  std::string valid_to;
  std::string issuer;
};
void to_json(nlohmann::ordered_json& j, const CertInfo& info);

CertInfo cert_info(const CertificateSummary& summary);

}  // namespace quiva
