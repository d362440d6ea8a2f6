#include "crypto/cms_signer.h"

#include <gtest/gtest.h>

#include "crypto/der.h"
#include "crypto/pki_fixture.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::Pki;
using testing_support::read_file;

SigningIdentity load(const std::string& name) {
  auto id = load_signing_identity(read_file(Pki::get().path(name)), Pki::kPassword);
  if (!id) throw std::runtime_error(id.error().message());
  return std::move(*id);
}

std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

SigningTime at(std::int64_t seconds) { return SigningTime(std::chrono::seconds(seconds)); }

// The parts of our CMS that the layout fixes, read back with the DER reader.
struct CmsParts {
  std::vector<std::string> digest_algorithms;  // whole encodings
  std::string encap;                           // whole encoding
  std::size_t certificates = 0;
  std::string signer_digest_algorithm;
  std::vector<std::string> attribute_oids;  // in stored order
  std::string message_digest;
  std::uint8_t time_tag = 0;
  std::string time;
  std::string signature_algorithm;
};

CmsParts read_cms(const std::string& der) {
  CmsParts out;
  auto info = der::parse_single(der, "ContentInfo");
  EXPECT_TRUE(info);
  der::Reader ci(info->contents);
  EXPECT_EQ(ci.next()->encoding, der::oid(oids::kSignedData));
  der::Reader sd(der::Reader(ci.next()->contents).next()->contents);
  EXPECT_EQ(sd.next()->encoding, der::small_integer(1));
  der::Reader algs(sd.next()->contents);
  while (!algs.at_end()) out.digest_algorithms.emplace_back(algs.next()->encoding);
  out.encap = std::string(sd.next()->encoding);
  der::Reader certs(sd.expect(der::context(0), "certificates")->contents);
  while (!certs.at_end()) {
    certs.next();
    ++out.certificates;
  }
  der::Reader infos(sd.expect(der::kSet, "signerInfos")->contents);
  der::Reader si(infos.next()->contents);
  EXPECT_TRUE(infos.at_end());
  si.next();  // version
  si.next();  // sid
  out.signer_digest_algorithm = std::string(si.next()->encoding);
  der::Reader attrs(si.expect(der::context(0), "signedAttrs")->contents);
  while (!attrs.at_end()) {
    der::Reader attr(attrs.next()->contents);
    const auto type = *der::oid_to_text(attr.next()->contents);
    out.attribute_oids.push_back(type);
    der::Reader values(attr.next()->contents);
    const auto value = *values.next();
    if (type == oids::kMessageDigest) out.message_digest = std::string(value.contents);
    if (type == oids::kSigningTime) {
      out.time_tag = value.tag;
      out.time = std::string(value.contents);
    }
  }
  out.signature_algorithm = std::string(si.next()->encoding);
  return out;
}

TEST(CmsSigner, TheLayoutFollowsTheKeyKind) {
  const std::string sha256_alg = der::sequence({der::oid(oids::kSha256)});
  const std::string sha384_alg = der::sequence({der::oid(oids::kSha384)});
  struct Case {
    const char* file;
    std::string digest_algorithm;
    std::size_t digest_length;
    std::string signature_algorithm_hex;
    std::size_t certificates;
  };
  const Case cases[] = {
      {"rsa.p12", sha256_alg, 32, "300d06092a864886f70d0101010500", 2},
      {"pss.p12", sha256_alg, 32,
       "304106092a864886f70d01010a3034a00f300d06096086480165030402010500a11c301a06092a864886f70d"
       "010108300d06096086480165030402010500a203020120",
       1},
      {"p256.p12", sha256_alg, 32, "300a06082a8648ce3d040302", 1},
      {"p384.p12", sha384_alg, 48, "300a06082a8648ce3d040303", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const SigningIdentity id = load(c.file);
    auto cms = sign_detached(id, "contenuto firmato", at(1740837909));
    ASSERT_TRUE(cms) << cms.error().message();
    const CmsParts parts = read_cms(*cms);
    EXPECT_EQ(parts.digest_algorithms, std::vector<std::string>{c.digest_algorithm});
    EXPECT_EQ(parts.signer_digest_algorithm, c.digest_algorithm);
    // Detached: encapContentInfo holds id-data alone.
    EXPECT_EQ(parts.encap, der::sequence({der::oid(oids::kData)}));
    EXPECT_EQ(parts.certificates, c.certificates);
    EXPECT_EQ(
        parts.attribute_oids,
        (std::vector<std::string>{oids::kContentType, oids::kSigningTime, oids::kMessageDigest}));
    EXPECT_EQ(parts.message_digest.size(), c.digest_length);
    EXPECT_EQ(hex(parts.signature_algorithm), c.signature_algorithm_hex);
    EXPECT_EQ(parts.time, "250301140509Z");
  }
}

TEST(CmsSigner, SigningTimeTypesAndLimits) {
  const std::string digest(32, '\x11');
  struct Case {
    std::int64_t seconds;
    std::uint8_t tag;
    const char* text;
  };
  const Case cases[] = {
      {2524607999, der::kUtcTime, "491231235959Z"},            // 2049-12-31 23:59:59
      {2524608000, der::kGeneralizedTime, "20500101000000Z"},  // 2050-01-01 00:00:00
      {0, der::kUtcTime, "700101000000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto set = build_signed_attributes(digest, at(c.seconds));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->substr(2, 26), unhex("301806092a864886f70d010903310b06092a864886f70d010701"));
    EXPECT_NE(set->find(der::tlv(c.tag, c.text)), std::string::npos);
  }
  auto early = build_signed_attributes(digest, at(-1));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message(), "Firma fallita: data di firma precedente al 1970");
}

TEST(CmsSigner, EcdsaIsDeterministicAndPssIsNot) {
  for (const char* file : {"p256.p12", "p384.p12"}) {
    SCOPED_TRACE(file);
    const SigningIdentity id = load(file);
    EXPECT_EQ(*sign_detached(id, "uguale", at(1740837909)),
              *sign_detached(id, "uguale", at(1740837909)));
    EXPECT_NE(*sign_detached(id, "uguale", at(1740837909)),
              *sign_detached(id, "diverso", at(1740837909)));
  }
  const SigningIdentity pss = load("pss.p12");
  EXPECT_NE(*sign_detached(pss, "uguale", at(1740837909)),
            *sign_detached(pss, "uguale", at(1740837909)));
}

TEST(CmsSigner, DeterministicNoncesMatchTheStandardsVectors) {
  struct Case {
    SignerKeyKind curve;
    const char* secret;
    const char* message;
    const char* r;
    const char* s;
  };
  const Case cases[] = {
      {SignerKeyKind::P256, "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721",
       "sample", "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716",
       "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
      {SignerKeyKind::P256, "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721",
       "test", "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367",
       "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
      {SignerKeyKind::P384,
       "6b9d3dad2e1b8c1c05b19875b6659f4de23c3b667bf297ba9aa47740787137d896d5724e4c70a825f872c9ea6"
       "0d2edf5",
       "sample",
       "94edbb92a5ecb8aad4736e56c691916b3f88140666ce9fa73d64c4ea95ad133c81a648152e44acf96e36dd1e8"
       "0fabe46",
       "99ef4aeb15f178cea1fe40db2603138f130e740a19624526203b6351d0a3a94fa329c145786e679e7b82c71a3"
       "8628ac8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const DigestKind digest =
        c.curve == SignerKeyKind::P384 ? DigestKind::Sha384 : DigestKind::Sha256;
    auto sig = deterministic_ecdsa(c.curve, unhex(c.secret), compute_digest(digest, c.message));
    ASSERT_TRUE(sig);
    EXPECT_EQ(hex(sig->r), c.r);
    EXPECT_EQ(hex(sig->s), c.s);
  }
}

TEST(CmsSigner, TheTrialIsNeverShorterThanTheRealSignature) {
  for (const char* file : {"rsa.p12", "pss.p12", "p256.p12", "p384.p12"}) {
    SCOPED_TRACE(file);
    const SigningIdentity id = load(file);
    auto trial = build_trial_cms(id);
    ASSERT_TRUE(trial);
    const auto late = sign_detached(id, "x", at(4102444799));
    const auto now = sign_detached(id, "x", at(1740837909));
    ASSERT_TRUE(late && now);
    EXPECT_GE(*trial, late->size());
    // A UTCTime is two bytes shorter than the trial's GeneralizedTime.
    EXPECT_GE(*trial, now->size() + 2);
    if (id.kind == SignerKeyKind::Rsa) EXPECT_EQ(*trial, late->size());
  }
}

}  // namespace
}  // namespace quiva
