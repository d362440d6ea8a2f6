#include "crypto/cms_verify.h"

#include <gtest/gtest.h>

#include "crypto/ber.h"
#include "pdf/signatures/verify_support.h"

namespace quiva {
namespace {

using testing_support::read_file;
using testing_support::SignedPdfs;
using testing_support::verify_bytes;

const SignedPdfs& pdfs() { return SignedPdfs::get(); }

// A detached (or, with -nodetach, encapsulating) CMS over `content`, made by openssl cms.
std::string openssl_cms(const std::string& content, const std::string& signer,
                        const std::string& options) {
  static int n = 0;
  const std::string name = "cms-" + std::to_string(n++);
  pdfs().dir().write(name, content);
  pdfs().run("openssl cms -sign -binary -outform DER -in " + name + " -signer " + signer +
             ".pem -inkey " + signer + ".key " + options + " -out " + name + ".der");
  return read_file(pdfs().path(name + ".der"));
}

TEST(VerifyDetachedCms, EachKeyKindAndLayout) {
  struct Case {
    const char* name;
    SignedPdfs::CmsSigner signer;
    const char* digest;
    bool signing_time;
    const char* signer_name;
  };
  const Case cases[] = {
      {"RSA PKCS#1 v1.5, SHA-256", {}, "SHA-256", true, "Mario Rossi"},
      {"RSA, SHA-512", {.md = "sha512"}, "SHA-512", true, "Mario Rossi"},
      {"RSA, SHA-1", {.md = "sha1"}, "SHA-1", true, "Mario Rossi"},
      {"RSA-PSS",
       {.cert = "pss.pem", .key = "pss.key", .options = "-keyopt rsa_padding_mode:pss"},
       "SHA-256",
       true,
       "Anna PSS"},
      {"RSA-PSS, SHA-384",
       {.cert = "pss.pem",
        .key = "pss.key",
        .md = "sha384",
        .options = "-keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:20"},
       "SHA-384",
       true,
       "Anna PSS"},
      {"ECDSA P-256", {.cert = "p256.pem", .key = "p256.key"}, "SHA-256", true, "Ec Firmatario"},
      {"ECDSA P-384",
       {.cert = "p384.pem", .key = "p384.key", .md = "sha384"},
       "SHA-384",
       true,
       "Ec Grande"},
      {"no signed attributes", {.options = "-noattr"}, "SHA-256", false, "Mario Rossi"},
      {"signer by subject key id", {.options = "-keyid"}, "SHA-256", true, "Mario Rossi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = pdfs().cms_signed_pdf(c.signer);
    const auto records = verify_bytes(pdf);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].integrity, "intact") << records[0].detail.value_or("");
    EXPECT_EQ(records[0].digest_algorithm, c.digest);
    EXPECT_EQ(records[0].signing_time.has_value(), c.signing_time);
    EXPECT_EQ(records[0].signer, c.signer_name);
    // Any change of the signed bytes breaks it.
    EXPECT_EQ(verify_bytes(testing_support::flip_signed_byte(pdf)).at(0).integrity, "broken");
  }
}

TEST(VerifyDetachedCms, DigestAndSignatureAreCheckedApart) {
  const std::string cms = openssl_cms("contenuto firmato", "rsa", "-md sha256");
  auto same = verify_detached_cms(cms, "contenuto firmato");
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_TRUE(same->digest_ok);
  EXPECT_TRUE(same->signature_ok);
  EXPECT_EQ(same->signer, "Mario Rossi");
  EXPECT_EQ(same->issuer, "Acme Root CA");
  EXPECT_FALSE(same->self_signed);
  ASSERT_EQ(same->other_certificates_der.size(), 0u);
  EXPECT_EQ(same->signer_certificate_der, read_file(pdfs().path("rsa.der")));

  // Other bytes: the messageDigest differs, the signature over the attributes still holds.
  auto other = verify_detached_cms(cms, "contenuto cambiato");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->digest_ok);
  EXPECT_TRUE(other->signature_ok);

  // Without signed attributes the signature is over the bytes themselves.
  const std::string bare = openssl_cms("dati", "rsa", "-noattr -certfile ca.pem");
  auto plain = verify_detached_cms(bare, "dati");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->digest_ok && plain->signature_ok);
  EXPECT_EQ(plain->signing_time, std::nullopt);
  EXPECT_EQ(plain->other_certificates_der.size(), 1u);
  auto changed = verify_detached_cms(bare, "dato");
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->digest_ok || changed->signature_ok);
}

TEST(VerifyDetachedCms, RefusalsCarryTheirTexts) {
  struct Case {
    const char* name;
    std::string cms;
    const char* message;
  };
  const std::string detached = openssl_cms("x", "rsa", "");
  const Case cases[] = {
      {"encapsulated content", openssl_cms("x", "rsa", "-nodetach"),
       "Struttura CMS non valida: il CMS incapsula un contenuto: non è una firma detached"},
      {"no certificates", openssl_cms("x", "rsa", "-nocerts"),
       "Il CMS non contiene il certificato del firmatario"},
      {"not SignedData",
       der::sequence({der::oid(oids::kData), der::tlv(der::context(0), der::octet_string("x"))}),
       "Struttura CMS non valida: tipo di contenuto 1.2.840.113549.1.7.1 invece di SignedData"},
      {"not DER", "\x30\x03\x02\x01", "Struttura CMS non valida: ContentInfo: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify_detached_cms(c.cms, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << r.error().message();
  }
  // The signer certificate is read whatever the CMS holds.
  auto cert = read_signer_certificate(openssl_cms("x", "rsa", "-nodetach"));
  ASSERT_TRUE(cert);
  EXPECT_EQ(*cert, read_file(pdfs().path("rsa.der")));
  EXPECT_FALSE(read_signer_certificate(openssl_cms("x", "rsa", "-nocerts")));
  ASSERT_TRUE(verify_detached_cms(detached, "x"));
}

TEST(VerifyDetachedCms, ReadsBerWithIndefiniteLengths) {
  // The same SignedData in the indefinite form that NSS writes.
  const std::string cms = openssl_cms("ber", "p256", "");
  auto to_ber = [](const std::string& der_text) {
    // ContentInfo and its [0] content rewritten with indefinite lengths.
    auto top = der::parse_single(der_text, "ContentInfo");
    der::Reader r(top->contents);
    auto type = r.next();
    auto content = r.next();
    return std::string("\x30\x80", 2) + std::string(type->encoding) + std::string("\xa0\x80", 2) +
           std::string(content->contents) + std::string(4, '\0');
  };
  const std::string ber_cms = to_ber(cms);
  EXPECT_EQ(ber::element_length(ber_cms + "0000"), ber_cms.size());
  auto again = ber::to_der(ber_cms, "ContentInfo");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, cms);
  auto r = verify_detached_cms(ber_cms, "ber");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->digest_ok && r->signature_ok);
  EXPECT_EQ(ber::element_length(std::string("\x30\x80", 2)), std::nullopt);
  EXPECT_EQ(ber::element_length(std::string("\x30\x80\x04\x01", 4)), std::nullopt);
}

// A damaged byte anywhere in the CMS is a refusal or a verdict, never a crash; damage inside the
// signed attributes or the signature value never verifies.
TEST(VerifyDetachedCms, EveryDamagedByteIsARefusalOrAVerdict) {
  const std::string cms = openssl_cms("byte per byte", "p256", "");
  const std::size_t attrs = cms.find(der::oid(oids::kMessageDigest));
  ASSERT_NE(attrs, std::string::npos);
  for (std::size_t i = 0; i < cms.size(); ++i) {
    std::string damaged = cms;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    auto r = verify_detached_cms(damaged, "byte per byte");
    if (i >= attrs && r) {
      EXPECT_FALSE(r->digest_ok && r->signature_ok) << "byte " << i;
    }
    for (std::size_t cut : {i, i / 2}) (void)verify_detached_cms(cms.substr(0, cut), "x");
  }
}

}  // namespace
}  // namespace quiva
