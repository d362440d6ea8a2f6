// Ed25519 signatures in minisign's format, the form in which releases are signed.
//
// A public key is two lines: "untrusted comment: ..." and the Base64 of "Ed", an 8-byte key id
// and the 32-byte key. A signature is four lines: "untrusted comment: ...", the Base64 of the
// algorithm ("Ed": the message itself is signed; "ED": its BLAKE2b-512 digest is), the key id
// and the 64-byte signature, "trusted comment: ..." and the Base64 of a second signature over
// the first signature followed by the trusted comment's text. Both texts may also be given
// Base64-encoded as a whole, which is how they travel in settings and release descriptions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quiva::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the message
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 with padding; nothing on any other character or a wrong length.
std::optional<std::string> base64_decode(std::string_view text);

// The key in its text form or that text Base64-encoded. The error says what is wrong.
tl::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// The signature in its text form or that text Base64-encoded.
tl::expected<Signature, std::string> parse_signature(std::string_view text);

// Incremental verification of a message against a signature: feed the message's bytes in order
// (the legacy "Ed" form keeps them, so its messages are capped at `kMaxUnhashedMessage`), then
// finish. finish() checks the key id, the signature and the trusted comment's signature.
class Verifier {
 public:
  static constexpr std::size_t kMaxUnhashedMessage = 64u << 20;

  Verifier(const PublicKey& key, Signature signature);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  void update(std::string_view bytes);
  tl::expected<void, std::string> finish();

 private:
  PublicKey key_;
  Signature signature_;
  struct State;
  std::unique_ptr<State> state_;
};

// The whole message at once.
tl::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::string_view message);

}  // namespace quiva::minisign
