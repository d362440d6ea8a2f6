#include "crypto/cms_verify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "crypto/ber.h"
#include "crypto/digest.h"

namespace quiva {

namespace {

tl::unexpected<CmsError> invalid(std::string text) {
  return cms_fail(CmsError::invalid_structure(std::move(text)));
}

std::string dotted(std::string_view contents) {
  auto text = der::oid_to_text(contents);
  return text ? *text : "?";
}

struct AlgorithmId {
  std::string oid;  // dotted
  std::optional<der::Element> params;
};

der::Parsed<AlgorithmId> read_algorithm(der::Reader& r, std::string_view what) {
  auto seq = r.expect(der::kSequence, what);
  if (!seq) return tl::unexpected<std::string>(seq.error());
  der::Reader a(seq->contents);
  auto id = a.expect(der::kOid, what);
  if (!id) return tl::unexpected<std::string>(id.error());
  auto text = der::oid_to_text(id->contents);
  if (!text) return tl::unexpected<std::string>(std::string(what) + ": " + text.error());
  AlgorithmId out{*text, std::nullopt};
  if (!a.at_end()) {
    auto p = a.next();
    if (!p) return tl::unexpected<std::string>(std::string(what) + ": " + p.error());
    out.params = *p;
  }
  if (auto end = a.expect_end(what); !end) return tl::unexpected<std::string>(end.error());
  return out;
}

struct Attribute {
  std::string oid;
  std::vector<der::Element> values;
};

struct SignerInfo {
  // sid: issuer Name encoding and serial contents, or the subject key id.
  std::optional<std::string> issuer;
  std::string serial;
  std::optional<std::string> key_id;
  AlgorithmId digest;
  std::optional<der::Element> signed_attrs;  // the [0] IMPLICIT element
  std::vector<Attribute> attributes;
  AlgorithmId signature_algorithm;
  std::string_view signature;
};

// Views into the DER text that the caller keeps alive.
struct SignedData {
  bool has_content = false;
  std::vector<der::Element> certificates;
  std::vector<SignerInfo> signers;
};

der::Parsed<std::vector<Attribute>> read_attributes(std::string_view contents) {
  std::vector<Attribute> out;
  der::Reader r(contents);
  while (!r.at_end()) {
    auto seq = r.expect(der::kSequence, "attribute");
    if (!seq) return tl::unexpected<std::string>(seq.error());
    der::Reader a(seq->contents);
    auto id = a.expect(der::kOid, "attribute type");
    if (!id) return tl::unexpected<std::string>(id.error());
    auto values = a.expect(der::kSet, "attribute values");
    if (!values) return tl::unexpected<std::string>(values.error());
    Attribute attr{dotted(id->contents), {}};
    der::Reader v(values->contents);
    while (!v.at_end()) {
      auto value = v.next();
      if (!value) return tl::unexpected<std::string>("attribute value: " + value.error());
      attr.values.push_back(*value);
    }
    out.push_back(std::move(attr));
  }
  return out;
}

der::Parsed<SignerInfo> read_signer_info(const der::Element& element) {
  SignerInfo si;
  der::Reader r(element.contents);
  if (auto v = r.expect(der::kInteger, "SignerInfo version"); !v) {
    return tl::unexpected<std::string>(v.error());
  }
  if (auto ski = r.next_if(der::context_primitive(0))) {
    si.key_id = std::string(ski->contents);
  } else {
    auto ias = r.expect(der::kSequence, "issuerAndSerialNumber");
    if (!ias) return tl::unexpected<std::string>(ias.error());
    der::Reader s(ias->contents);
    auto name = s.expect(der::kSequence, "issuer");
    if (!name) return tl::unexpected<std::string>(name.error());
    auto serial = s.expect(der::kInteger, "serialNumber");
    if (!serial) return tl::unexpected<std::string>(serial.error());
    si.issuer = std::string(name->encoding);
    si.serial = std::string(serial->contents);
  }
  auto digest = read_algorithm(r, "digestAlgorithm");
  if (!digest) return tl::unexpected<std::string>(digest.error());
  si.digest = *digest;
  if (auto attrs = r.next_if(der::context(0))) {
    si.signed_attrs = *attrs;
    auto list = read_attributes(attrs->contents);
    if (!list) return tl::unexpected<std::string>("signedAttrs: " + list.error());
    si.attributes = std::move(*list);
  }
  auto sig_alg = read_algorithm(r, "signatureAlgorithm");
  if (!sig_alg) return tl::unexpected<std::string>(sig_alg.error());
  si.signature_algorithm = *sig_alg;
  auto sig = r.expect(der::kOctetString, "signature");
  if (!sig) return tl::unexpected<std::string>(sig.error());
  si.signature = sig->contents;
  r.next_if(der::context(1));
  if (auto end = r.expect_end("SignerInfo"); !end) return tl::unexpected<std::string>(end.error());
  return si;
}

der::Parsed<SignedData> read_signed_data(std::string_view content) {
  auto top = der::parse_single(content, "SignedData");
  if (!top) return tl::unexpected<std::string>(top.error());
  if (top->tag != der::kSequence) return tl::unexpected<std::string>("not a SEQUENCE");
  SignedData sd;
  der::Reader r(top->contents);
  if (auto v = r.expect(der::kInteger, "version"); !v)
    return tl::unexpected<std::string>(v.error());
  if (auto d = r.expect(der::kSet, "digestAlgorithms"); !d) {
    return tl::unexpected<std::string>(d.error());
  }
  auto encap = r.expect(der::kSequence, "encapContentInfo");
  if (!encap) return tl::unexpected<std::string>(encap.error());
  {
    der::Reader e(encap->contents);
    if (auto t = e.expect(der::kOid, "eContentType"); !t) {
      return tl::unexpected<std::string>(t.error());
    }
    if (auto c = e.next_if(der::context(0))) sd.has_content = true;
    if (auto end = e.expect_end("encapContentInfo"); !end) {
      return tl::unexpected<std::string>(end.error());
    }
  }
  if (auto certs = r.next_if(der::context(0))) {
    der::Reader c(certs->contents);
    while (!c.at_end()) {
      auto cert = c.next();
      if (!cert) return tl::unexpected<std::string>("certificates: " + cert.error());
      sd.certificates.push_back(*cert);
    }
  }
  r.next_if(der::context(1));
  auto infos = r.expect(der::kSet, "signerInfos");
  if (!infos) return tl::unexpected<std::string>(infos.error());
  der::Reader s(infos->contents);
  while (!s.at_end()) {
    auto info = s.expect(der::kSequence, "SignerInfo");
    if (!info) return tl::unexpected<std::string>(info.error());
    auto si = read_signer_info(*info);
    if (!si) return tl::unexpected<std::string>(si.error());
    sd.signers.push_back(std::move(*si));
  }
  if (auto end = r.expect_end("SignedData"); !end) return tl::unexpected<std::string>(end.error());
  return sd;
}

// `der_text` receives the DER form of the blob; the result's views point into it.
CmsResult<SignedData> decode_signed_data(std::string_view blob, std::string& der_text) {
  auto normal = ber::to_der(blob, "ContentInfo");
  if (!normal) return invalid(normal.error());
  der_text = std::move(*normal);
  auto top = der::parse_single(der_text, "ContentInfo");
  if (!top) return invalid(top.error());
  if (top->tag != der::kSequence) return invalid("ContentInfo: not a SEQUENCE");
  der::Reader r(top->contents);
  auto type = r.expect(der::kOid, "contentType");
  if (!type) return invalid("ContentInfo: " + type.error());
  auto content = r.expect(der::context(0), "content");
  if (!content) return invalid("ContentInfo: " + content.error());
  if (auto end = r.expect_end("content"); !end) return invalid("ContentInfo: " + end.error());
  const std::string type_text = dotted(type->contents);
  if (type_text != oids::kSignedData) {
    return invalid("tipo di contenuto " + type_text + " invece di SignedData");
  }
  auto sd = read_signed_data(content->contents);
  if (!sd) return invalid("SignedData: " + sd.error());
  return std::move(*sd);
}

// The plain X.509 entries of the certificates set, in set order; others are left out.
std::vector<Certificate> collect_cms_certificates(const SignedData& sd) {
  std::vector<Certificate> out;
  for (const auto& e : sd.certificates) {
    if (e.tag != der::kSequence) continue;
    if (auto cert = parse_certificate(e.encoding)) out.push_back(std::move(*cert));
  }
  return out;
}

std::optional<std::size_t> find_signer_certificate(const std::vector<Certificate>& certs,
                                                   const SignerInfo& si) {
  for (std::size_t i = 0; i < certs.size(); ++i) {
    const Certificate& c = certs[i];
    if (si.issuer) {
      // Equal Name encodings: the same RDNs, attribute types, string types and value bytes.
      if (c.issuer == *si.issuer && c.serial == si.serial) return i;
    } else if (si.key_id && c.subject_key_id && *c.subject_key_id == *si.key_id) {
      return i;
    }
  }
  return std::nullopt;
}

const Attribute* find_attribute(const SignerInfo& si, const char* oid) {
  for (const auto& a : si.attributes) {
    if (a.oid == oid) return &a;
  }
  return nullptr;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

Pkey pkey_from_spki(const std::string& spki) {
  const auto* p = reinterpret_cast<const unsigned char*>(spki.data());
  Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
  if (key && p != reinterpret_cast<const unsigned char*>(spki.data()) + spki.size()) key.reset();
  return key;
}

std::string spki_of(const std::string& algorithm, const std::string& key_bits) {
  return der::sequence({algorithm, der::tlv(der::kBitString, std::string(1, '\0') + key_bits)});
}

// The modulus and exponent of the certificate's subjectPublicKey (a PKCS#1 RSAPublicKey),
// whatever its algorithm identifier says.
CmsResult<Pkey> rsa_public_key_from_certificate(const Certificate& cert) {
  ERR_clear_error();
  Pkey key = pkey_from_spki(
      spki_of(der::sequence({der::oid(oids::kRsaEncryption), der::null()}), cert.public_key));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return invalid("chiave pubblica RSA: " + openssl_error_text("chiave non leggibile"));
  }
  return key;
}

bool verify_digest_signature(EVP_PKEY* key, const EVP_MD* md, std::string_view data,
                             std::string_view signature, int padding, int salt_length) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key) == 1;
  if (ok && padding != 0) {
    ok = EVP_PKEY_CTX_set_rsa_padding(pctx, padding) == 1;
    if (ok && padding == RSA_PKCS1_PSS_PADDING) {
      ok = EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, salt_length) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) == 1;
    }
  }
  ok = ok && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                              signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                              data.size()) == 1;
  ERR_clear_error();
  return ok;
}

CmsResult<bool> verify_ecdsa(const Certificate& cert, DigestKind hash, std::string_view data,
                             std::string_view signature) {
  if (!cert.spki_parameters) return invalid("parametri dell'algoritmo assenti");
  auto curve = der::parse_single(*cert.spki_parameters, "curve");
  if (curve && curve->tag != der::kOid) {
    return invalid("parametri dell'algoritmo: not an OBJECT IDENTIFIER");
  }
  if (!curve) return invalid("parametri dell'algoritmo: " + curve.error());
  const std::string curve_oid = dotted(curve->contents);
  const char* label = nullptr;
  if (curve_oid == oids::kP384) {
    label = "chiave P-384: ";
  } else if (curve_oid == oids::kP256) {
    label = "chiave P-256: ";
  } else {
    return cms_fail(CmsError::unsupported_algorithm("curva EC " + curve_oid));
  }
  ERR_clear_error();
  Pkey key = pkey_from_spki(
      spki_of(der::sequence({der::oid(oids::kEcPublicKey), der::oid(curve_oid)}), cert.public_key));
  if (!key) return invalid(label + openssl_error_text("punto non valido"));
  const std::string digest = compute_digest(hash, data);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  const bool ok =
      ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
      EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                      signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                      digest.size()) == 1;
  ERR_clear_error();
  return ok;
}

struct PssParams {
  std::string hash_oid = oids::kSha1;
  long salt_length = 20;
};

der::Parsed<PssParams> read_pss_params(const der::Element& params) {
  if (params.tag != der::kSequence)
    return tl::unexpected<std::string>("RSASSA-PSS-params: not a SEQUENCE");
  PssParams out;
  der::Reader r(params.contents);
  if (auto hash = r.next_if(der::context(0))) {
    der::Reader h(hash->contents);
    auto alg = read_algorithm(h, "hashAlgorithm");
    if (!alg) return tl::unexpected<std::string>(alg.error());
    out.hash_oid = alg->oid;
  }
  r.next_if(der::context(1));
  if (auto salt = r.next_if(der::context(2))) {
    der::Reader s(salt->contents);
    auto value = s.expect(der::kInteger, "saltLength");
    if (!value) return tl::unexpected<std::string>(value.error());
    if (value->contents.empty() || value->contents.size() > 4 ||
        (static_cast<std::uint8_t>(value->contents[0]) & 0x80) != 0) {
      return tl::unexpected<std::string>("saltLength out of range");
    }
    long v = 0;
    for (char c : value->contents) v = (v << 8) | static_cast<std::uint8_t>(c);
    out.salt_length = v;
  }
  r.next_if(der::context(3));
  if (auto end = r.expect_end("RSASSA-PSS-params"); !end) {
    return tl::unexpected<std::string>(end.error());
  }
  return out;
}

// Checks the signature octets over `covered` by the signatureAlgorithm.
CmsResult<bool> verify_signature(const SignerInfo& si, DigestKind digest, const Certificate& cert,
                                 std::string_view covered) {
  const std::string& alg = si.signature_algorithm.oid;
  auto rsa_pkcs1 = [&](DigestKind hash) -> CmsResult<bool> {
    auto key = rsa_public_key_from_certificate(cert);
    if (!key) return cms_fail(key.error());
    return verify_digest_signature(key->get(), digest_md(hash), covered, si.signature,
                                   RSA_PKCS1_PADDING, 0);
  };
  if (alg == oids::kEcdsaSha256)
    return verify_ecdsa(cert, DigestKind::Sha256, covered, si.signature);
  if (alg == oids::kEcdsaSha384)
    return verify_ecdsa(cert, DigestKind::Sha384, covered, si.signature);
  if (alg == oids::kEcdsaSha512)
    return verify_ecdsa(cert, DigestKind::Sha512, covered, si.signature);
  if (alg == oids::kRsaEncryption) return rsa_pkcs1(digest);
  if (alg == oids::kSha1WithRsa) return rsa_pkcs1(DigestKind::Sha1);
  if (alg == oids::kSha256WithRsa) return rsa_pkcs1(DigestKind::Sha256);
  if (alg == oids::kSha384WithRsa) return rsa_pkcs1(DigestKind::Sha384);
  if (alg == oids::kSha512WithRsa) return rsa_pkcs1(DigestKind::Sha512);
  if (alg == oids::kRsaPss) {
    if (!si.signature_algorithm.params) return invalid("parametri RSASSA-PSS assenti");
    auto params = read_pss_params(*si.signature_algorithm.params);
    if (!params) return invalid(params.error());
    auto hash = digest_kind_from_oid(params->hash_oid);
    if (!hash) return cms_fail(CmsError::unsupported_algorithm("hash PSS " + params->hash_oid));
    auto key = rsa_public_key_from_certificate(cert);
    if (!key) return cms_fail(key.error());
    return verify_digest_signature(key->get(), digest_md(*hash), covered, si.signature,
                                   RSA_PKCS1_PSS_PADDING, static_cast<int>(params->salt_length));
  }
  return cms_fail(CmsError::unsupported_algorithm("firma " + alg));
}

}  // namespace

CmsResult<std::string> read_signer_certificate(std::string_view cms) {
  std::string der_text;
  auto sd = decode_signed_data(cms, der_text);
  if (!sd) return cms_fail(sd.error());
  const auto certs = collect_cms_certificates(*sd);
  if (sd->signers.empty()) return invalid("nessun SignerInfo");
  auto found = find_signer_certificate(certs, sd->signers.front());
  if (!found) return cms_fail(CmsError::signer_certificate_missing());
  return certs[*found].der;
}

CmsResult<CertificateSummary> summarize_certificate_der(std::string_view der) {
  auto cert = parse_certificate(der);
  if (!cert) return invalid(cert.error());
  return certificate_summary(*cert);
}

CmsResult<CmsVerification> verify_detached_cms(std::string_view cms,
                                               std::string_view signed_bytes) {
  std::string der_text;
  auto sd = decode_signed_data(cms, der_text);
  if (!sd) return cms_fail(sd.error());
  if (sd->has_content) {
    return invalid("il CMS incapsula un contenuto: non è una firma detached");
  }
  if (sd->signers.empty()) return invalid("nessun SignerInfo");
  const SignerInfo& si = sd->signers.front();
  const auto certs = collect_cms_certificates(*sd);
  auto found = find_signer_certificate(certs, si);
  if (!found) return cms_fail(CmsError::signer_certificate_missing());
  const Certificate& signer = certs[*found];
  auto digest_kind = digest_kind_from_oid(si.digest.oid);
  if (!digest_kind) return cms_fail(CmsError::unsupported_algorithm("digest " + si.digest.oid));
  const std::string digest = compute_digest(*digest_kind, signed_bytes);

  CmsVerification out;
  std::string covered_attrs;
  std::string_view covered = signed_bytes;
  if (si.signed_attrs) {
    const Attribute* md = find_attribute(si, oids::kMessageDigest);
    if (!md || md->values.empty()) return invalid("attributo messageDigest assente");
    const der::Element& value = md->values.front();
    if (value.tag != der::kOctetString) return invalid("messageDigest: not an OCTET STRING");
    out.digest_ok = value.contents == digest;
    if (const Attribute* t = find_attribute(si, oids::kSigningTime); t && !t->values.empty()) {
      if (auto text = der::time_text(t->values.front())) out.signing_time = *text;
    }
    // The signature covers the attributes as a SET OF, in the order they were written.
    covered_attrs = der::tlv(der::kSet, si.signed_attrs->contents);
    covered = covered_attrs;
  }
  auto signature_ok = verify_signature(si, *digest_kind, signer, covered);
  if (!signature_ok) return cms_fail(signature_ok.error());
  out.signature_ok = *signature_ok;
  if (!si.signed_attrs) out.digest_ok = out.signature_ok;

  const CertificateSummary summary = certificate_summary(signer);
  out.signer_certificate_der = signer.der;
  out.signer = summary.signer;
  out.issuer = summary.issuer;
  out.valid_from = summary.valid_from;
  out.valid_to = summary.valid_to;
  out.self_signed = summary.self_signed;
  out.digest_algorithm = digest_name(*digest_kind);
  for (std::size_t i = 0; i < certs.size(); ++i) {
    if (i != *found) out.other_certificates_der.push_back(certs[i].der);
  }
  return out;
}

}  // namespace quiva
