// A minisign-format signer for tests: a fresh Ed25519 key pair made by OpenSSL and signatures
// of messages in the text form that the updater reads. The private key lives in memory only.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quiva::testing_support {

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class MinisignKey {
 public:
  MinisignKey() : key_(nullptr, EVP_PKEY_free) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
      throw std::runtime_error("Ed25519 key generation failed");
    key_.reset(made);
    RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size()));
  }

  // The two-line public key text.
  std::string public_text() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
    const std::string blob = "Ed" + id() + std::string(reinterpret_cast<char*>(raw), 32);
    return "untrusted comment: minisign public key\n" + base64(blob) + "\n";
  }
  // The form of the settings: the text Base64-encoded as a whole.
  std::string public_setting() const { return base64(public_text()); }

  // The four-line signature text of `message` ("ED": over its BLAKE2b-512 digest).
  std::string signature_text(std::string_view message, bool prehashed = true,
                             const std::string& trusted = "timestamp:1 file:quiva.zip") const {
    std::string signed_part(message);
    if (prehashed) {
      unsigned char digest[64];
      unsigned int length = 0;
      EVP_Digest(message.data(), message.size(), digest, &length, EVP_blake2b512(), nullptr);
      signed_part.assign(reinterpret_cast<char*>(digest), length);
    }
    const std::string sig = sign(signed_part);
    const std::string global = sign(sig + trusted);
    return "untrusted comment: signature from a test key\n" +
           base64((prehashed ? "ED" : "Ed") + id() + sig) + "\ntrusted comment: " + trusted + "\n" +
           base64(global) + "\n";
  }
  std::string signature_setting(std::string_view message, bool prehashed = true) const {
    return base64(signature_text(message, prehashed));
  }

 private:
  std::string id() const { return std::string(reinterpret_cast<const char*>(key_id_.data()), 8); }
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char out[64];
    std::size_t length = sizeof out;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), out, &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
      throw std::runtime_error("Ed25519 signing failed");
    return std::string(reinterpret_cast<char*>(out), length);
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace quiva::testing_support
