#include "crypto/cms_signer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "crypto/certificate.h"
#include "crypto/der.h"

namespace quiva {

namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

Bn bn_from(std::string_view bytes) {
  return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()), nullptr));
}

std::string bn_bytes(const BIGNUM* b, std::size_t length) {
  std::string out(length, '\0');
  BN_bn2binpad(b, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(length));
  return out;
}

std::string hmac(const EVP_MD* md, const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

CmsError library_failure() { return CmsError::signing_failed(openssl_error_text()); }

// UTC calendar fields of a time, or the CMS error the signing time gives.
struct Calendar {
  int year, month, day, hour, minute, second;
};
CmsResult<Calendar> to_calendar(SigningTime time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  if (since < system_clock::duration::zero()) {
    return cms_fail(CmsError::signing_failed("data di firma precedente al 1970"));
  }
  const auto secs = floor<seconds>(since);
  const auto day_count = floor<days>(secs);
  const year_month_day ymd{sys_days(day_count)};
  const hh_mm_ss<seconds> hms{secs - day_count};
  Calendar c{static_cast<int>(ymd.year()),
             static_cast<int>(unsigned(ymd.month())),
             static_cast<int>(unsigned(ymd.day())),
             static_cast<int>(hms.hours().count()),
             static_cast<int>(hms.minutes().count()),
             static_cast<int>(hms.seconds().count())};
  if (c.year > 9999) {
    return cms_fail(CmsError::invalid_structure("signing time past the year 9999"));
  }
  return c;
}

// AlgorithmIdentifier of a hash: absent parameters (digestAlgorithms) or NULL (inside PSS).
std::string hash_algorithm(DigestKind kind, bool null_parameters) {
  if (null_parameters) return der::sequence({der::oid(digest_oid(kind)), der::null()});
  return der::sequence({der::oid(digest_oid(kind))});
}

std::size_t rsa_modulus_bytes(const SigningIdentity& identity) {
  return static_cast<std::size_t>((EVP_PKEY_get_bits(identity.key.get()) + 7) / 8);
}

// The ECDSA signature in DER from r and s.
std::string ecdsa_der(const EcdsaSignature& sig) {
  return der::sequence({der::unsigned_integer(sig.r), der::unsigned_integer(sig.s)});
}

}  // namespace

DigestKind signing_digest(const SigningIdentity& identity) {
  return identity.kind == SignerKeyKind::P384 ? DigestKind::Sha384 : DigestKind::Sha256;
}

CmsResult<std::string> make_attribute(std::string_view type_oid, std::string_view value) {
  auto values = der::set_of({std::string(value)});
  if (!values) return cms_fail(CmsError::invalid_structure("empty attribute"));
  return der::sequence({der::oid(type_oid), *values});
}

CmsResult<std::string> build_signed_attributes(std::string_view digest, SigningTime time) {
  auto when = to_calendar(time);
  if (!when) return cms_fail(when.error());
  auto content_type = make_attribute(oids::kContentType, der::oid(oids::kData));
  auto message_digest = make_attribute(oids::kMessageDigest, der::octet_string(digest));
  auto signing_time =
      make_attribute(oids::kSigningTime, der::signing_time(when->year, when->month, when->day,
                                                           when->hour, when->minute, when->second));
  if (!content_type) return content_type;
  if (!message_digest) return message_digest;
  if (!signing_time) return signing_time;
  auto set = der::set_of({*content_type, *message_digest, *signing_time});
  if (!set) return cms_fail(CmsError::invalid_structure("duplicate signed attribute"));
  return *set;
}

std::string signature_algorithm(const SigningIdentity& identity, DigestKind digest) {
  switch (identity.kind) {
    case SignerKeyKind::P256:
      return der::sequence({der::oid(oids::kEcdsaSha256)});
    case SignerKeyKind::P384:
      return der::sequence({der::oid(oids::kEcdsaSha384)});
    case SignerKeyKind::Rsa:
      break;
  }
  if (!identity.pss) return der::sequence({der::oid(oids::kRsaEncryption), der::null()});
  const std::string hash = hash_algorithm(digest, true);
  const std::string params = der::sequence({
      der::tlv(der::context(0), hash),
      der::tlv(der::context(1), der::sequence({der::oid(oids::kMgf1), hash})),
      der::tlv(der::context(2), der::small_integer(digest_length(digest))),
  });
  return der::sequence({der::oid(oids::kRsaPss), params});
}

CmsResult<std::string> build_signed_data(const SigningIdentity& identity, DigestKind digest,
                                         std::string_view signed_attributes,
                                         std::string_view signature) {
  const Certificate& cert = identity.certificate;
  if (signed_attributes.empty() || static_cast<std::uint8_t>(signed_attributes[0]) != der::kSet) {
    return cms_fail(CmsError::invalid_structure("signed attributes are not a SET"));
  }
  auto attrs = der::parse_single(signed_attributes, "signed attributes");
  if (!attrs) return cms_fail(CmsError::invalid_structure(attrs.error()));

  const std::string sid = der::sequence({cert.issuer, der::tlv(der::kInteger, cert.serial)});
  std::vector<std::string> certs = {cert.der};
  for (const std::string& c : identity.chain) {
    auto parsed = parse_certificate(c);
    if (!parsed) return cms_fail(CmsError::invalid_structure(parsed.error()));
    certs.push_back(c);
  }
  auto cert_set = der::set_of(std::move(certs), der::context(0));
  if (!cert_set) return cms_fail(CmsError::invalid_structure("duplicate certificate in the chain"));

  const std::string signer_info = der::sequence({
      der::small_integer(1),
      sid,
      hash_algorithm(digest, false),
      der::tlv(der::context(0), attrs->contents),
      signature_algorithm(identity, digest),
      der::octet_string(signature),
  });
  auto digests = der::set_of({hash_algorithm(digest, false)});
  auto signers = der::set_of({signer_info});
  if (!digests || !signers) return cms_fail(CmsError::invalid_structure("empty SET"));
  const std::string signed_data = der::sequence({
      der::small_integer(1),
      *digests,
      der::sequence({der::oid(oids::kData)}),
      *cert_set,
      *signers,
  });
  if (signed_data.size() > der::kMaxLength) {
    return cms_fail(CmsError::invalid_structure("value longer than the DER length limit"));
  }
  return der::sequence({der::oid(oids::kSignedData), der::tlv(der::context(0), signed_data)});
}

CmsResult<EcdsaSignature> deterministic_ecdsa(SignerKeyKind curve, std::string_view secret,
                                              std::string_view digest) {
  const int nid = curve == SignerKeyKind::P384 ? NID_secp384r1 : NID_X9_62_prime256v1;
  const EVP_MD* md = curve == SignerKeyKind::P384 ? EVP_sha384() : EVP_sha256();
  std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(nid));
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  if (!group || !ctx) return cms_fail(library_failure());
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  const int qbits = BN_num_bits(order);
  const std::size_t rlen = static_cast<std::size_t>((qbits + 7) / 8);

  // bits2int: the leftmost qbits bits of a string (RFC 6979 section 2.3.2).
  auto bits2int = [&](std::string_view bytes) {
    Bn v = bn_from(bytes);
    const int extra = static_cast<int>(bytes.size() * 8) - qbits;
    if (v && extra > 0) BN_rshift(v.get(), v.get(), extra);
    return v;
  };
  Bn x = bn_from(secret);
  Bn e = bits2int(digest);
  if (!x || !e) return cms_fail(library_failure());
  if (BN_is_zero(x.get()) || BN_cmp(x.get(), order) >= 0) {
    return cms_fail(CmsError::signing_failed("chiave EC non valida"));
  }
  Bn h_mod(BN_new());
  if (!h_mod || !BN_nnmod(h_mod.get(), e.get(), order, ctx.get())) {
    return cms_fail(library_failure());
  }
  const std::string x_octets = bn_bytes(x.get(), rlen);
  const std::string h_octets = bn_bytes(h_mod.get(), rlen);
  const std::size_t hlen = static_cast<std::size_t>(EVP_MD_get_size(md));
  std::string v(hlen, '\x01');
  std::string k(hlen, '\x00');
  k = hmac(md, k, v + '\x00' + x_octets + h_octets);
  v = hmac(md, k, v);
  k = hmac(md, k, v + '\x01' + x_octets + h_octets);
  v = hmac(md, k, v);

  std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group.get()));
  Bn px(BN_new()), r(BN_new()), s(BN_new()), kinv(BN_new()), tmp(BN_new());
  if (!point || !px || !r || !s || !kinv || !tmp) return cms_fail(library_failure());
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string t;
    while (t.size() * 8 < static_cast<std::size_t>(qbits)) {
      v = hmac(md, k, v);
      t += v;
    }
    Bn nonce = bits2int(t);
    if (!nonce) return cms_fail(library_failure());
    BN_set_flags(nonce.get(), BN_FLG_CONSTTIME);
    if (!BN_is_zero(nonce.get()) && BN_cmp(nonce.get(), order) < 0) {
      // r = x(k·G) mod n; s = k⁻¹ (e + r·d) mod n.
      if (!EC_POINT_mul(group.get(), point.get(), nonce.get(), nullptr, nullptr, ctx.get()) ||
          !EC_POINT_get_affine_coordinates(group.get(), point.get(), px.get(), nullptr,
                                           ctx.get()) ||
          !BN_nnmod(r.get(), px.get(), order, ctx.get()) ||
          !BN_mod_inverse(kinv.get(), nonce.get(), order, ctx.get()) ||
          !BN_mod_mul(tmp.get(), r.get(), x.get(), order, ctx.get()) ||
          !BN_mod_add(tmp.get(), tmp.get(), h_mod.get(), order, ctx.get()) ||
          !BN_mod_mul(s.get(), kinv.get(), tmp.get(), order, ctx.get())) {
        return cms_fail(library_failure());
      }
      if (!BN_is_zero(r.get()) && !BN_is_zero(s.get())) {
        return EcdsaSignature{bn_bytes(r.get(), rlen), bn_bytes(s.get(), rlen)};
      }
    }
    k = hmac(md, k, v + '\x00');
    v = hmac(md, k, v);
  }
  return cms_fail(CmsError::signing_failed("nonce ECDSA non derivabile"));
}

CmsResult<std::string> sign_bytes(const SigningIdentity& identity, DigestKind digest,
                                  std::string_view message) {
  ERR_clear_error();
  if (identity.kind != SignerKeyKind::Rsa) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(identity.key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) {
      return cms_fail(library_failure());
    }
    Bn secret(raw);
    const std::size_t len = identity.kind == SignerKeyKind::P384 ? 48 : 32;
    std::string secret_bytes = bn_bytes(secret.get(), len);
    auto sig = deterministic_ecdsa(identity.kind, secret_bytes, compute_digest(digest, message));
    OPENSSL_cleanse(secret_bytes.data(), secret_bytes.size());
    if (!sig) return cms_fail(sig.error());
    return ecdsa_der(*sig);
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx ||
      EVP_DigestSignInit(ctx.get(), &pctx, digest_md(digest), nullptr, identity.key.get()) != 1) {
    return cms_fail(library_failure());
  }
  if (identity.pss) {
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, digest_md(digest)) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, static_cast<int>(digest_length(digest))) != 1) {
      return cms_fail(library_failure());
    }
  } else if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
    return cms_fail(library_failure());
  }
  std::size_t len = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  if (EVP_DigestSign(ctx.get(), nullptr, &len, data, message.size()) != 1) {
    return cms_fail(library_failure());
  }
  std::string out(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, data,
                     message.size()) != 1) {
    return cms_fail(library_failure());
  }
  out.resize(len);
  return out;
}

CmsResult<DetachedCms> sign_detached_cms(const SigningIdentity& identity, std::string_view content,
                                         SigningTime time) {
  const DigestKind digest = signing_digest(identity);
  DetachedCms out;
  out.content_digest = compute_digest(digest, content);
  auto attrs = build_signed_attributes(out.content_digest, time);
  if (!attrs) return cms_fail(attrs.error());
  auto signature = sign_bytes(identity, digest, *attrs);
  if (!signature) return cms_fail(signature.error());
  auto der = build_signed_data(identity, digest, *attrs, *signature);
  if (!der) return cms_fail(der.error());
  out.der = std::move(*der);
  out.signed_attributes = std::move(*attrs);
  out.signature = std::move(*signature);
  return out;
}

CmsResult<std::string> sign_detached(const SigningIdentity& identity, std::string_view content,
                                     SigningTime time) {
  auto cms = sign_detached_cms(identity, content, time);
  if (!cms) return cms_fail(cms.error());
  return std::move(cms->der);
}

CmsResult<std::size_t> build_trial_cms(const SigningIdentity& identity) {
  const DigestKind digest = signing_digest(identity);
  const SigningTime time{std::chrono::seconds(4102444799)};
  auto attrs = build_signed_attributes(std::string(digest_length(digest), '\0'), time);
  if (!attrs) return cms_fail(attrs.error());
  std::size_t sig_len = 72;
  if (identity.kind == SignerKeyKind::P384) sig_len = 104;
  if (identity.kind == SignerKeyKind::Rsa) sig_len = rsa_modulus_bytes(identity);
  auto cms = build_signed_data(identity, digest, *attrs, std::string(sig_len, '\xff'));
  if (!cms) return cms_fail(cms.error());
  return cms->size();
}

bool verify_with_certificate(const std::string& certificate_der, const SigningIdentity& identity,
                             DigestKind digest, std::string_view message,
                             std::string_view signature) {
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(certificate_der.data());
  std::unique_ptr<X509, X509Free> cert(
      d2i_X509(nullptr, &p, static_cast<long>(certificate_der.size())));
  if (!cert) return false;
  EvpPkey pub(X509_get_pubkey(cert.get()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  bool ok = pub && ctx &&
            EVP_DigestVerifyInit(ctx.get(), &pctx, digest_md(digest), nullptr, pub.get()) == 1;
  if (ok && identity.kind == SignerKeyKind::Rsa) {
    if (identity.pss) {
      ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, digest_md(digest)) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, static_cast<int>(digest_length(digest))) == 1;
    } else {
      ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
    }
  }
  ok = ok &&
       EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                        signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                        message.size()) == 1;
  ERR_clear_error();
  return ok;
}

}  // namespace quiva
