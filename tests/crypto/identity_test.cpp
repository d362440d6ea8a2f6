#include "crypto/identity.h"

#include <gtest/gtest.h>

#include "crypto/pki_fixture.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::Pki;
using testing_support::read_file;

CmsResult<SigningIdentity> load(const std::string& name, const std::string& password) {
  return load_signing_identity(read_file(Pki::get().path(name)), password);
}

TEST(SigningIdentity, LoadsEachKeyKindWithItsChain) {
  struct Case {
    const char* file;
    SignerKeyKind kind;
    bool pss;
    std::size_t chain;
    const char* signer;
    const char* issuer;
  };
  const Case cases[] = {
      {"rsa.p12", SignerKeyKind::Rsa, false, 1, "Mario Rossi (IT)", "Acme Root CA"},
      // RC2/3DES encryption of OpenSSL's -legacy: needs the legacy provider, not a wrong password.
      {"legacy.p12", SignerKeyKind::Rsa, false, 0, "Mario Rossi (IT)", "Acme Root CA"},
      {"p256.p12", SignerKeyKind::P256, false, 0, "O=Acme,C=IT", "O=Acme,C=IT"},
      {"p384.p12", SignerKeyKind::P384, false, 0, "Luca Bianchi", "Luca Bianchi"},
      {"pss.p12", SignerKeyKind::Rsa, true, 0, "Anna PSS", "Anna PSS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto id = load(c.file, Pki::kPassword);
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_EQ(id->kind, c.kind);
    EXPECT_EQ(id->pss, c.pss);
    EXPECT_EQ(id->chain.size(), c.chain);
    const auto summary = certificate_summary(id->certificate);
    EXPECT_EQ(summary.signer, c.signer);
    EXPECT_EQ(summary.issuer, c.issuer);
    EXPECT_EQ(summary.self_signed, std::string(c.signer) == c.issuer);
    EXPECT_EQ(summary.valid_from.size(), 19u);
  }
}

TEST(SigningIdentity, RefusalsCarryTheirMessages) {
  struct Case {
    const char* file;
    const char* password;
    CmsError::Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {"rsa.p12", "sbagliata", CmsError::Kind::WrongPassword,
       "Password del certificato errata o file PKCS#12 non leggibile"},
      {"legacy.p12", "", CmsError::Kind::WrongPassword,
       "Password del certificato errata o file PKCS#12 non leggibile"},
      // Not PKCS#12 at all.
      {"rsa.pem", Pki::kPassword, CmsError::Kind::WrongPassword,
       "Password del certificato errata o file PKCS#12 non leggibile"},
      {"certonly.p12", Pki::kPassword, CmsError::Kind::NoKeyWithCertificate,
       "Il file PKCS#12 non contiene una chiave privata abbinata a un certificato"},
      {"ed25519.p12", Pki::kPassword, CmsError::Kind::UnsupportedKeyType,
       "Tipo di chiave non supportato: 1.3.101.112"},
      {"p521.p12", Pki::kPassword, CmsError::Kind::UnsupportedKeyType,
       "Tipo di chiave non supportato: curva EC 1.3.132.0.35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto id = load(c.file, c.password);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().kind, c.kind);
    EXPECT_EQ(id.error().message(), c.message);
  }
}

TEST(SigningIdentity, OnlyAWrongPasswordIsCoded) {
  const AppError wrong = map_cms_error(CmsError::wrong_password());
  EXPECT_EQ(wrong.kind(), "pdf");
  EXPECT_EQ(wrong.code(), "cert_wrong_password");
  const AppError other = map_cms_error(CmsError::unsupported_key_type("1.3.101.112"));
  EXPECT_EQ(other.code(), "pdf");
  EXPECT_EQ(other.message(), "Tipo di chiave non supportato: 1.3.101.112");
}

TEST(ReadCertificateInfo, GivesTheFourFieldsInOrder) {
  auto info = read_certificate_info(Pki::get().path("rsa.p12"), Pki::kPassword);
  ASSERT_TRUE(info) << info.error().message();
  nlohmann::ordered_json j = *info;
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"signer", "valid_from", "valid_to", "issuer"}));
  EXPECT_EQ(j["signer"], "Mario Rossi (IT)");
  EXPECT_EQ(j["issuer"], "Acme Root CA");

  auto missing = read_certificate_info(Pki::get().path("none.p12"), Pki::kPassword);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "io");
  EXPECT_EQ(missing.error().message().rfind("Lettura certificato fallita: ", 0), 0u);

  auto wrong = read_certificate_info(Pki::get().path("rsa.p12"), "x");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), "cert_wrong_password");
}

}  // namespace
}  // namespace quiva
