#include "crypto/minisign.h"

#include <gtest/gtest.h>

#include "support/minisign_signer.h"

namespace quiva::minisign {
namespace {

using testing_support::base64;
using testing_support::MinisignKey;

const std::string kMessage = "PK\x03\x04 the release archive, byte for byte\n";

TEST(Minisign, AcceptsTheSignatureOfTheKeyInBothForms) {
  const MinisignKey signer;
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    // The settings' Base64 form and the plain text form read the same.
    for (const std::string& key_text : {signer.public_setting(), signer.public_text()}) {
      const auto key = parse_public_key(key_text);
      ASSERT_TRUE(key) << key.error();
      const auto sig = parse_signature(signer.signature_setting(kMessage, prehashed));
      ASSERT_TRUE(sig) << sig.error();
      EXPECT_EQ(sig->prehashed, prehashed);
      EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:quiva.zip");
      const auto whole = verify(*key, *sig, kMessage);
      EXPECT_TRUE(whole) << whole.error();
      // Fed in uneven pieces, as a download arrives.
      Verifier pieces(*key, *sig);
      for (std::size_t at = 0; at < kMessage.size(); at += 7) pieces.update(kMessage.substr(at, 7));
      const auto streamed = pieces.finish();
      EXPECT_TRUE(streamed) << streamed.error();
    }
  }
}

TEST(Minisign, RefusesTamperedMessagesCommentsAndOtherKeys) {
  const MinisignKey signer;
  const MinisignKey other;
  const auto key = parse_public_key(signer.public_setting());
  ASSERT_TRUE(key);
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const auto sig = parse_signature(signer.signature_text(kMessage, prehashed));
    ASSERT_TRUE(sig);

    std::string tampered = kMessage;
    tampered[tampered.size() / 2] ^= 0x01;
    EXPECT_EQ(verify(*key, *sig, tampered).error(), "the signature is not valid");
    EXPECT_EQ(verify(*key, *sig, kMessage + "x").error(), "the signature is not valid");
    EXPECT_EQ(verify(*key, *sig, "").error(), "the signature is not valid");

    // The trusted comment is signed too: changing it is caught.
    Signature relabelled = *sig;
    relabelled.trusted_comment = "timestamp:1 file:other.zip";
    EXPECT_EQ(verify(*key, relabelled, kMessage).error(),
              "the signature's trusted comment is not valid");

    // A signature of another key: its id differs.
    const auto foreign = parse_signature(other.signature_text(kMessage, prehashed));
    ASSERT_TRUE(foreign);
    EXPECT_EQ(verify(*key, *foreign, kMessage).error(), "the signature was made with another key");
    // The same, with the id of the trusted key put in: the signature itself fails.
    Signature forged = *foreign;
    forged.key_id = key->key_id;
    EXPECT_EQ(verify(*key, forged, kMessage).error(), "the signature is not valid");
  }
}

TEST(Minisign, RefusesMalformedTexts) {
  const MinisignKey signer;
  const std::string good_key = signer.public_text();
  const std::string good_sig = signer.signature_text(kMessage);
  const std::string key_line = good_key.substr(good_key.find('\n') + 1);
  struct Case {
    const char* name;
    std::string key;
    std::string sig;
  };
  const std::string sig_lines = good_sig.substr(good_sig.find('\n') + 1);
  const Case cases[] = {
      {"key: not Base64", "not a key at all!", good_sig},
      {"key: Base64 of something else", base64("hello"), good_sig},
      {"key: one line", "untrusted comment: k\n", good_sig},
      {"key: short blob", "untrusted comment: k\n" + base64("Ed1234567") + "\n", good_sig},
      {"key: other algorithm",
       "untrusted comment: k\n" + base64("Xx" + std::string(40, 'a')) + "\n", good_sig},
      {"sig: three lines", good_key,
       good_sig.substr(0, good_sig.rfind('\n', good_sig.size() - 2) + 1)},
      {"sig: no trusted comment", good_key,
       "untrusted comment: s\n" + sig_lines.substr(0, sig_lines.find('\n')) + "\nfree text\n" +
           base64(std::string(64, 'g')) + "\n"},
      {"sig: short global signature", good_key,
       good_sig.substr(0, good_sig.rfind('\n', good_sig.size() - 2) + 1) +
           base64(std::string(10, 'g')) + "\n"},
      {"sig: bad padding", good_key, base64(good_sig) + "="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = parse_public_key(c.key);
    const auto sig = parse_signature(c.sig);
    if (std::string_view(c.name).substr(0, 4) == "key:") {
      EXPECT_FALSE(key);
    } else {
      EXPECT_TRUE(key);
      EXPECT_FALSE(sig);
    }
  }
}

TEST(Minisign, Base64IsStrict) {
  EXPECT_EQ(base64_decode("aGk="), "hi");
  EXPECT_EQ(base64_decode("aGkh"), "hi!");
  EXPECT_EQ(base64_decode(""), "");
  for (const char* bad : {"aGk", "aG=k", "a===", "aGk=aGk=", "aGk*", "aGk=\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad));
  }
}

}  // namespace
}  // namespace quiva::minisign
