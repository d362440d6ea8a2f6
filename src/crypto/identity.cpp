#include "crypto/identity.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "core/path_policy.h"
#include "core/system_error.h"

namespace quiva {

namespace {

struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct SafeStackFree {
  void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
};
struct BagsFree {
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const {
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
  }
};
struct P8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};

struct KeyEntry {
  std::string name;
  std::optional<std::string> local_key_id;
  std::string pkcs8;  // DER of the PrivateKeyInfo
};
struct CertEntry {
  std::optional<std::string> local_key_id;
  std::string der;
};

std::optional<std::string> local_key_id(const PKCS12_SAFEBAG* bag) {
  const ASN1_TYPE* t = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if (!t || t->type != V_ASN1_OCTET_STRING) return std::nullopt;
  const ASN1_OCTET_STRING* s = t->value.octet_string;
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<std::size_t>(ASN1_STRING_length(s)));
}

std::string friendly_name(const PKCS12_SAFEBAG* bag) {
  char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag));
  if (!name) return {};
  std::string out(name);
  OPENSSL_free(name);
  return out;
}

// Walks the bags (nested safe contents included); false when a shrouded key cannot be
// decrypted with the password.
bool collect_bags(const STACK_OF(PKCS12_SAFEBAG) * bags, const char* pass, int pass_len,
                  std::vector<KeyEntry>& keys, std::vector<CertEntry>& certs) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    const int nid = PKCS12_SAFEBAG_get_nid(bag);
    if (nid == NID_keyBag || nid == NID_pkcs8ShroudedKeyBag) {
      std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> owned;
      const PKCS8_PRIV_KEY_INFO* p8 = nullptr;
      if (nid == NID_keyBag) {
        p8 = PKCS12_SAFEBAG_get0_p8inf(bag);
      } else {
        owned.reset(PKCS12_decrypt_skey(bag, pass, pass_len));
        p8 = owned.get();
      }
      if (!p8) return false;
      unsigned char* der = nullptr;
      const int len = i2d_PKCS8_PRIV_KEY_INFO(p8, &der);
      if (len <= 0) return false;
      KeyEntry entry{friendly_name(bag), local_key_id(bag),
                     std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(len))};
      OPENSSL_clear_free(der, static_cast<std::size_t>(len));
      keys.push_back(std::move(entry));
    } else if (nid == NID_certBag && PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
      X509* x = PKCS12_SAFEBAG_get1_cert(bag);
      if (!x) continue;
      unsigned char* der = nullptr;
      const int len = i2d_X509(x, &der);
      X509_free(x);
      if (len <= 0) continue;
      certs.push_back({local_key_id(bag),
                       std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(len))});
      OPENSSL_free(der);
    } else if (nid == NID_safeContentsBag) {
      if (!collect_bags(PKCS12_SAFEBAG_get0_safes(bag), pass, pass_len, keys, certs)) return false;
    }
  }
  return true;
}

// The key and certificate bags of the file; nothing when it cannot be opened with `pass`.
bool open_keystore(PKCS12* p12, const char* pass, int pass_len, std::vector<KeyEntry>& keys,
                   std::vector<CertEntry>& certs) {
  std::unique_ptr<STACK_OF(PKCS7), SafeStackFree> safes(PKCS12_unpack_authsafes(p12));
  if (!safes) return false;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* p7 = sk_PKCS7_value(safes.get(), i);
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree> bags;
    const int nid = OBJ_obj2nid(p7->type);
    if (nid == NID_pkcs7_data) {
      bags.reset(PKCS12_unpack_p7data(p7));
    } else if (nid == NID_pkcs7_encrypted) {
      bags.reset(PKCS12_unpack_p7encdata(p7, pass, pass_len));
    } else {
      continue;
    }
    if (!bags) return false;
    if (!collect_bags(bags.get(), pass, pass_len, keys, certs)) return false;
  }
  return true;
}

// The public key of a certificate as OpenSSL holds it.
EvpPkey certificate_key(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> x(
      d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (!x) return nullptr;
  return EvpPkey(X509_get_pubkey(x.get()));
}

// Decodes the PrivateKeyInfo and picks the key kind by its algorithm OID.
CmsResult<std::pair<SignerKeyKind, EvpPkey>> decode_key(const std::string& pkcs8) {
  auto info = der::parse_single(pkcs8, "PrivateKeyInfo");
  if (!info || info->tag != der::kSequence) {
    return cms_fail(CmsError::invalid_structure(
        "PKCS#8: " + (info ? std::string("not a SEQUENCE") : info.error())));
  }
  der::Reader r(info->contents);
  auto version = r.expect(der::kInteger, "version");
  auto alg = version ? r.expect(der::kSequence, "privateKeyAlgorithm") : version;
  auto octets = alg ? r.expect(der::kOctetString, "privateKey") : alg;
  if (!octets) return cms_fail(CmsError::invalid_structure("PKCS#8: " + octets.error()));
  der::Reader a(alg->contents);
  auto id = a.expect(der::kOid, "algorithm");
  if (!id) return cms_fail(CmsError::invalid_structure("PKCS#8: " + id.error()));
  auto oid = der::oid_to_text(id->contents);
  if (!oid) return cms_fail(CmsError::invalid_structure("PKCS#8: " + oid.error()));

  if (*oid == oids::kEcPublicKey) {
    auto curve = a.expect(der::kOid, "curve");
    if (!curve) return cms_fail(CmsError::invalid_structure("curva EC: " + curve.error()));
    auto curve_oid = der::oid_to_text(curve->contents);
    if (!curve_oid) return cms_fail(CmsError::invalid_structure("curva EC: " + curve_oid.error()));
    SignerKeyKind kind;
    const char* label;
    if (*curve_oid == oids::kP384) {
      kind = SignerKeyKind::P384;
      label = "chiave P-384: ";
    } else if (*curve_oid == oids::kP256) {
      kind = SignerKeyKind::P256;
      label = "chiave P-256: ";
    } else {
      return cms_fail(CmsError::unsupported_key_type("curva EC " + *curve_oid));
    }
    ERR_clear_error();
    const auto* p = reinterpret_cast<const unsigned char*>(pkcs8.data());
    EvpPkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pkcs8.size())));
    if (!key) return cms_fail(CmsError::invalid_structure(label + openssl_error_text()));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_check(ctx.get()) != 1) {
      return cms_fail(CmsError::invalid_structure(label + openssl_error_text("chiave non valida")));
    }
    return std::pair{kind, std::move(key)};
  }
  if (*oid == oids::kRsaEncryption || *oid == oids::kRsaPss) {
    // The PKCS#1 key itself: PSS restrictions of the PKCS#8 algorithm are not kept.
    ERR_clear_error();
    const auto* p = reinterpret_cast<const unsigned char*>(octets->contents.data());
    EvpPkey key(
        d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(octets->contents.size())));
    if (!key) return cms_fail(CmsError::invalid_structure("chiave RSA: " + openssl_error_text()));
    return std::pair{SignerKeyKind::Rsa, std::move(key)};
  }
  return cms_fail(CmsError::unsupported_key_type(*oid));
}

}  // namespace

void ensure_crypto_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading "legacy" explicitly unloads the implicit default, so both are loaded.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    ERR_clear_error();
  });
}

CmsResult<SigningIdentity> load_signing_identity(std::string_view file,
                                                 const std::string& password) {
  ensure_crypto_providers();
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(file.data());
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(file.size())));
  if (!p12) return cms_fail(CmsError::wrong_password());

  // An empty password may have been encoded as no password at all (RFC 7292 leaves both).
  std::vector<std::pair<const char*, int>> candidates = {
      {password.c_str(), static_cast<int>(password.size())}};
  if (password.empty()) candidates.push_back({nullptr, 0});
  std::vector<KeyEntry> keys;
  std::vector<CertEntry> certs;
  bool opened = false;
  for (auto [pass, len] : candidates) {
    if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), pass, len) != 1) continue;
    keys.clear();
    certs.clear();
    if (open_keystore(p12.get(), pass, len, keys, certs)) {
      opened = true;
      break;
    }
  }
  ERR_clear_error();
  if (!opened) return cms_fail(CmsError::wrong_password());

  std::stable_sort(keys.begin(), keys.end(),
                   [](const KeyEntry& a, const KeyEntry& b) { return a.name < b.name; });
  if (keys.empty()) return cms_fail(CmsError::no_key_with_certificate());
  const KeyEntry& entry = keys.front();

  // The signer certificate: the same localKeyId, else the one that matches the key.
  const CertEntry* signer = nullptr;
  if (entry.local_key_id) {
    for (const auto& c : certs) {
      if (c.local_key_id == entry.local_key_id) {
        signer = &c;
        break;
      }
    }
  }
  auto decoded = decode_key(entry.pkcs8);
  if (!signer) {
    for (const auto& c : certs) {
      EvpPkey pub = certificate_key(c.der);
      if (decoded && pub && EVP_PKEY_eq(pub.get(), decoded->second.get()) == 1) {
        signer = &c;
        break;
      }
    }
  }
  ERR_clear_error();
  if (!signer) return cms_fail(CmsError::no_key_with_certificate());

  auto cert = parse_certificate(signer->der);
  if (!cert) return cms_fail(CmsError::invalid_structure(cert.error()));
  if (!decoded) return cms_fail(decoded.error());

  SigningIdentity id;
  id.certificate = std::move(*cert);
  id.kind = decoded->first;
  id.key = std::move(decoded->second);
  id.pss = id.certificate.spki_algorithm == oids::kRsaPss;
  if (id.pss && id.kind != SignerKeyKind::Rsa) {
    return cms_fail(CmsError::unsupported_key_type("certificato RSASSA-PSS con chiave non RSA"));
  }
  // The chain: issuer by issuer through the file's certificates, up to a self-issued one.
  std::string issuer = id.certificate.issuer;
  std::string subject = id.certificate.subject;
  std::vector<const CertEntry*> used = {signer};
  while (issuer != subject) {
    const CertEntry* next = nullptr;
    for (const auto& c : certs) {
      if (std::find(used.begin(), used.end(), &c) != used.end()) continue;
      auto parsed = parse_certificate(c.der);
      if (parsed && parsed->subject == issuer) {
        next = &c;
        subject = parsed->subject;
        issuer = parsed->issuer;
        break;
      }
    }
    if (!next) break;
    used.push_back(next);
    id.chain.push_back(next->der);
  }
  return id;
}

Result<CertInfo> read_certificate_info(std::string_view certificate_path,
                                       const std::string& certificate_password) {
  auto checked = check_read_path(certificate_path);
  if (!checked) return fail(checked.error());
  std::ifstream in(*checked, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    return fail(AppError::io("Lettura certificato fallita: " + system_error_text(errno)));
  }
  auto identity = load_signing_identity(buffer.str(), certificate_password);
  if (!identity) return fail(map_cms_error(identity.error()));
  return cert_info(certificate_summary(identity->certificate));
}

namespace {

bool same_bn_param(const EVP_PKEY* a, const EVP_PKEY* b, const char* name) {
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  const bool read =
      EVP_PKEY_get_bn_param(a, name, &x) == 1 && EVP_PKEY_get_bn_param(b, name, &y) == 1;
  const bool same = read && BN_cmp(x, y) == 0;
  BN_free(x);
  BN_free(y);
  return same;
}

}  // namespace

bool key_matches_certificate(const SigningIdentity& identity) {
  const auto* p = reinterpret_cast<const unsigned char*>(identity.certificate.der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(identity.certificate.der.size())), X509_free);
  if (!cert) return false;
  bool ok = false;
  if (identity.kind == SignerKeyKind::Rsa) {
    // An id-RSASSA-PSS certificate holds the same modulus and exponent under another key type,
    // which X509_check_private_key refuses: the numbers are compared instead.
    EvpPkey pub(X509_get_pubkey(cert.get()));
    ok = pub && same_bn_param(pub.get(), identity.key.get(), OSSL_PKEY_PARAM_RSA_N) &&
         same_bn_param(pub.get(), identity.key.get(), OSSL_PKEY_PARAM_RSA_E);
  } else {
    ok = X509_check_private_key(cert.get(), identity.key.get()) == 1;
  }
  openssl_error_text();  // empties the queue
  return ok;
}

}  // namespace quiva
