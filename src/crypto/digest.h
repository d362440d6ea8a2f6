// The digests of PDF signatures: SHA-1 and SHA-2, selected by their AlgorithmIdentifier OIDs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace quiva {

enum class DigestKind { Sha1, Sha256, Sha384, Sha512 };

// By the exact dotted OID (parameters are not looked at); nothing for any other OID.
std::optional<DigestKind> digest_kind_from_oid(std::string_view dotted);

// "SHA-1", "SHA-256", "SHA-384", "SHA-512".
const char* digest_name(DigestKind kind);

const EVP_MD* digest_md(DigestKind kind);

// The digest's OID in dotted decimal.
const char* digest_oid(DigestKind kind);

// 20, 32, 48 or 64.
std::size_t digest_length(DigestKind kind);

// The 20, 32, 48 or 64 bytes of the digest of `bytes`.
std::string compute_digest(DigestKind kind, std::string_view bytes);

}  // namespace quiva
