#include "crypto/digest.h"

#include "crypto/certificate.h"

namespace quiva {

std::optional<DigestKind> digest_kind_from_oid(std::string_view dotted) {
  if (dotted == oids::kSha1) return DigestKind::Sha1;
  if (dotted == oids::kSha256) return DigestKind::Sha256;
  if (dotted == oids::kSha384) return DigestKind::Sha384;
  if (dotted == oids::kSha512) return DigestKind::Sha512;
  return std::nullopt;
}

const char* digest_name(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1:
      return "SHA-1";
    case DigestKind::Sha256:
      return "SHA-256";
    case DigestKind::Sha384:
      return "SHA-384";
    case DigestKind::Sha512:
      return "SHA-512";
  }
  return "";
}

const EVP_MD* digest_md(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1:
      return EVP_sha1();
    case DigestKind::Sha256:
      return EVP_sha256();
    case DigestKind::Sha384:
      return EVP_sha384();
    case DigestKind::Sha512:
      return EVP_sha512();
  }
  return EVP_sha256();
}

const char* digest_oid(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1:
      return oids::kSha1;
    case DigestKind::Sha256:
      return oids::kSha256;
    case DigestKind::Sha384:
      return oids::kSha384;
    case DigestKind::Sha512:
      return oids::kSha512;
  }
  return oids::kSha256;
}

std::size_t digest_length(DigestKind kind) {
  return static_cast<std::size_t>(EVP_MD_get_size(digest_md(kind)));
}

std::string compute_digest(DigestKind kind, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &n, digest_md(kind), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(out), n);
}

}  // namespace quiva
