#include "crypto/certificate.h"

#include <openssl/x509.h>

#include <memory>

#include "core/unicode.h"

namespace quiva {

namespace {

tl::unexpected<std::string> fault(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

// Reads the extensions we use from the [3] EXPLICIT Extensions of a TBSCertificate.
der::Parsed<void> read_extensions(const der::Element& wrapper, Certificate& cert) {
  der::Reader outer(wrapper.contents);
  auto list = outer.expect(der::kSequence, "extensions");
  if (!list) return fault(list.error());
  der::Reader r(list->contents);
  while (!r.at_end()) {
    auto ext = r.expect(der::kSequence, "extension");
    if (!ext) return fault(ext.error());
    der::Reader e(ext->contents);
    auto id = e.expect(der::kOid, "extension id");
    if (!id) return fault(id.error());
    e.next_if(der::kBoolean);
    auto value = e.expect(der::kOctetString, "extension value");
    if (!value) return fault(value.error());
    auto name = der::oid_to_text(id->contents);
    if (!name) return fault(name.error());
    if (*name == oids::kSubjectKeyId) {
      auto key_id = der::parse_single(value->contents, "subjectKeyIdentifier");
      if (key_id && key_id->tag == der::kOctetString)
        cert.subject_key_id = std::string(key_id->contents);
    } else if (*name == oids::kExtKeyUsage) {
      auto seq = der::parse_single(value->contents, "extKeyUsage");
      if (!seq || seq->tag != der::kSequence) return fault("malformed extKeyUsage");
      cert.has_extended_key_usage = true;
      der::Reader u(seq->contents);
      while (!u.at_end()) {
        auto purpose = u.expect(der::kOid, "key purpose");
        if (!purpose) return fault(purpose.error());
        auto text = der::oid_to_text(purpose->contents);
        if (!text) return fault(text.error());
        cert.extended_key_usage.push_back(*text);
      }
    } else if (*name == oids::kBasicConstraints) {
      auto seq = der::parse_single(value->contents, "basicConstraints");
      if (!seq || seq->tag != der::kSequence) return fault("malformed basicConstraints");
      der::Reader b(seq->contents);
      if (auto ca = b.next_if(der::kBoolean)) {
        cert.is_ca = ca->contents.size() == 1 && ca->contents[0] != 0;
      }
    }
  }
  return {};
}

// The text of one attribute value for name_display's commonName rule; nothing when skipped.
std::optional<std::string> common_name_text(const der::Element& value) {
  switch (value.tag) {
    case der::kUtf8String:
    case der::kPrintableString:
    case der::kTeletexString:
    case der::kIa5String:
    case der::kVisibleString:
      return to_valid_utf8(value.contents);
    case der::kBmpString: {
      if (value.contents.size() % 2 != 0) return std::nullopt;
      std::u16string units;
      for (std::size_t i = 0; i < value.contents.size(); i += 2) {
        units.push_back(static_cast<char16_t>((static_cast<std::uint8_t>(value.contents[i]) << 8) |
                                              static_cast<std::uint8_t>(value.contents[i + 1])));
      }
      return utf16_to_utf8_lossy(units);
    }
    default:
      return std::nullopt;
  }
}

const char* short_name(std::string_view oid) {
  struct Entry {
    const char* oid;
    const char* name;
  };
  static constexpr Entry kNames[] = {
      {"2.5.4.3", "CN"},
      {"2.5.4.6", "C"},
      {"2.5.4.7", "L"},
      {"2.5.4.8", "ST"},
      {"2.5.4.10", "O"},
      {"2.5.4.11", "OU"},
      {"2.5.4.9", "STREET"},
      {"0.9.2342.19200300.100.1.25", "DC"},
      {"0.9.2342.19200300.100.1.1", "UID"},
  };
  for (const auto& e : kNames) {
    if (oid == e.oid) return e.name;
  }
  return nullptr;
}

// RFC 4514 escaping of an attribute value.
std::string escape_value(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const bool edge_space = c == ' ' && (i == 0 || i + 1 == v.size());
    if (c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\' ||
        edge_space || (i == 0 && c == '#')) {
      out += '\\';
      out += c;
    } else if (c == '\0') {
      out += "\\00";
    } else {
      out += c;
    }
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct Attribute {
  std::string oid;
  der::Element value;
};

// The RDNs of a Name with their attributes in stored order; nothing when malformed.
std::optional<std::vector<std::vector<Attribute>>> read_name(std::string_view name_der) {
  auto name = der::parse_single(name_der, "name");
  if (!name || name->tag != der::kSequence) return std::nullopt;
  std::vector<std::vector<Attribute>> rdns;
  der::Reader r(name->contents);
  while (!r.at_end()) {
    auto set = r.expect(der::kSet, "rdn");
    if (!set) return std::nullopt;
    std::vector<Attribute> rdn;
    der::Reader s(set->contents);
    while (!s.at_end()) {
      auto atv = s.expect(der::kSequence, "attribute");
      if (!atv) return std::nullopt;
      der::Reader a(atv->contents);
      auto type = a.expect(der::kOid, "attribute type");
      if (!type) return std::nullopt;
      auto value = a.next();
      if (!value) return std::nullopt;
      auto text = der::oid_to_text(type->contents);
      if (!text) return std::nullopt;
      rdn.push_back({*text, *value});
    }
    rdns.push_back(std::move(rdn));
  }
  return rdns;
}

bool blank(const std::string& utf8) { return trim_white_space(utf8).empty(); }

}  // namespace

der::Parsed<Certificate> parse_certificate(std::string_view bytes) {
  auto top = der::parse_single(bytes, "certificate");
  if (!top) return fault(top.error());
  if (top->tag != der::kSequence) return fault("certificate: not a SEQUENCE");
  {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<X509, decltype(&X509_free)> x(
        d2i_X509(nullptr, &p, static_cast<long>(bytes.size())), X509_free);
    if (!x || p != reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()) {
      return fault("certificate: not a valid X.509 certificate");
    }
  }
  Certificate cert;
  cert.der = std::string(bytes);
  der::Reader c(top->contents);
  auto tbs = c.expect(der::kSequence, "tbsCertificate");
  if (!tbs) return fault(tbs.error());
  der::Reader t(tbs->contents);
  t.next_if(der::context(0));
  auto serial = t.expect(der::kInteger, "serialNumber");
  if (!serial) return fault(serial.error());
  cert.serial = std::string(serial->contents);
  if (auto alg = t.expect(der::kSequence, "signature"); !alg) return fault(alg.error());
  auto issuer = t.expect(der::kSequence, "issuer");
  if (!issuer) return fault(issuer.error());
  cert.issuer = std::string(issuer->encoding);
  auto validity = t.expect(der::kSequence, "validity");
  if (!validity) return fault(validity.error());
  {
    der::Reader v(validity->contents);
    auto nb = v.next();
    if (!nb) return fault("validity: " + nb.error());
    auto na = v.next();
    if (!na) return fault("validity: " + na.error());
    auto nb_text = der::time_text(*nb);
    auto na_text = der::time_text(*na);
    if (!nb_text) return fault("notBefore: " + nb_text.error());
    if (!na_text) return fault("notAfter: " + na_text.error());
    cert.not_before = *nb_text;
    cert.not_after = *na_text;
  }
  auto subject = t.expect(der::kSequence, "subject");
  if (!subject) return fault(subject.error());
  cert.subject = std::string(subject->encoding);
  auto spki = t.expect(der::kSequence, "subjectPublicKeyInfo");
  if (!spki) return fault(spki.error());
  cert.spki = std::string(spki->encoding);
  {
    der::Reader s(spki->contents);
    auto alg = s.expect(der::kSequence, "algorithm");
    if (!alg) return fault(alg.error());
    der::Reader a(alg->contents);
    auto id = a.expect(der::kOid, "algorithm id");
    if (!id) return fault(id.error());
    auto text = der::oid_to_text(id->contents);
    if (!text) return fault(text.error());
    cert.spki_algorithm = *text;
    if (!a.at_end()) {
      auto params = a.next();
      if (!params) return fault(params.error());
      cert.spki_parameters = std::string(params->encoding);
    }
    auto bits = s.expect(der::kBitString, "subjectPublicKey");
    if (!bits) return fault(bits.error());
    auto key = der::bit_string_bytes(*bits);
    if (!key) return fault(key.error());
    cert.public_key = std::string(*key);
  }
  t.next_if(der::context_primitive(1));
  t.next_if(der::context_primitive(2));
  if (auto ext = t.next_if(der::context(3))) {
    if (auto read = read_extensions(*ext, cert); !read) return fault(read.error());
  }
  return cert;
}

std::string name_display(std::string_view name_der) {
  auto rdns = read_name(name_der);
  if (!rdns) return {};
  for (const auto& rdn : *rdns) {
    for (const auto& atv : rdn) {
      if (atv.oid != oids::kCommonName) continue;
      auto text = common_name_text(atv.value);
      if (text && !blank(*text)) return *text;
    }
  }
  std::string out;
  for (auto it = rdns->rbegin(); it != rdns->rend(); ++it) {
    if (!out.empty()) out += ',';
    bool first = true;
    for (const auto& atv : *it) {
      if (!first) out += '+';
      first = false;
      const char* name = short_name(atv.oid);
      const auto tag = atv.value.tag;
      const bool string_type = tag == der::kUtf8String || tag == der::kPrintableString ||
                               tag == der::kTeletexString || tag == der::kIa5String;
      if (name && string_type) {
        out += name;
        out += '=';
        out += escape_value(to_valid_utf8(atv.value.contents));
      } else {
        out += atv.oid + "=#" + hex(atv.value.encoding);
      }
    }
  }
  return out;
}

CertificateSummary certificate_summary(const Certificate& certificate) {
  CertificateSummary s;
  s.signer = name_display(certificate.subject);
  s.issuer = name_display(certificate.issuer);
  s.valid_from = certificate.not_before;
  s.valid_to = certificate.not_after;
  // The two encodings are equal exactly when every RDN holds the same attributes, type, string
  // type and value bytes, in the same order.
  s.self_signed = certificate.subject == certificate.issuer;
  return s;
}

void to_json(nlohmann::ordered_json& j, const CertInfo& info) {
  j = nlohmann::ordered_json{{"signer", info.signer},
                             {"valid_from", info.valid_from},
                             {"valid_to", info.valid_to},
                             {"issuer", info.issuer}};
}

CertInfo cert_info(const CertificateSummary& summary) {
  return {summary.signer, summary.valid_from, summary.valid_to, summary.issuer};
}

}  // namespace quiva
