#include "crypto/minisign.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quiva::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The text form: as given when it starts with the untrusted comment, else decoded from Base64.
std::optional<std::string> text_form(std::string_view given) {
  given = trim(given);
  if (given.substr(0, kUntrusted.size()) == kUntrusted) return std::string(given);
  auto decoded = base64_decode(given);
  if (!decoded || decoded->substr(0, kUntrusted.size()) != kUntrusted) return std::nullopt;
  return decoded;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_verify(const PublicKey& key, const std::uint8_t* sig, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64,
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++pad;
        v[j] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // a character after padding
      v[j] = base64_value(c);
      if (v[j] < 0) return std::nullopt;
    }
    const unsigned n =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += static_cast<char>((n >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

tl::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  const auto form = text_form(text);
  if (!form) return tl::unexpected<std::string>("the public key cannot be read");
  const auto lines = lines_of(*form);
  if (lines.size() != 2) return tl::unexpected<std::string>("the public key must have two lines");
  const auto raw = base64_decode(trim(lines[1]));
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed")
    return tl::unexpected<std::string>("the public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

tl::expected<Signature, std::string> parse_signature(std::string_view text) {
  const auto form = text_form(text);
  if (!form) return tl::unexpected<std::string>("the signature cannot be read");
  const auto lines = lines_of(*form);
  if (lines.size() != 4 || lines[2].substr(0, kTrusted.size()) != kTrusted)
    return tl::unexpected<std::string>("the signature is not in minisign's format");
  const auto raw = base64_decode(trim(lines[1]));
  if (!raw || raw->size() != 74 || (raw->substr(0, 2) != "Ed" && raw->substr(0, 2) != "ED"))
    return tl::unexpected<std::string>("the signature is not an Ed25519 signature");
  const auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64)
    return tl::unexpected<std::string>("the signature's trusted comment is not signed");
  Signature sig;
  sig.prehashed = raw->substr(0, 2) == "ED";
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

struct Verifier::State {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> blake;
  std::string message;  // the legacy form only
  bool too_long = false;
  bool failed = false;
};

Verifier::Verifier(const PublicKey& key, Signature signature)
    : key_(key), signature_(std::move(signature)), state_(std::make_unique<State>()) {
  if (signature_.prehashed) {
    state_->blake.reset(EVP_MD_CTX_new());
    if (!state_->blake || EVP_DigestInit_ex(state_->blake.get(), EVP_blake2b512(), nullptr) != 1)
      state_->failed = true;
  }
}

Verifier::~Verifier() = default;

void Verifier::update(std::string_view bytes) {
  if (state_->failed || state_->too_long) return;
  if (signature_.prehashed) {
    if (EVP_DigestUpdate(state_->blake.get(), bytes.data(), bytes.size()) != 1)
      state_->failed = true;
    return;
  }
  if (state_->message.size() + bytes.size() > kMaxUnhashedMessage) {
    state_->too_long = true;
    state_->message.clear();
    return;
  }
  state_->message.append(bytes);
}

tl::expected<void, std::string> Verifier::finish() {
  if (state_->failed) return tl::unexpected<std::string>("the signature could not be checked");
  if (state_->too_long)
    return tl::unexpected<std::string>("the file is too large for a signature without a digest");
  if (signature_.key_id != key_.key_id)
    return tl::unexpected<std::string>("the signature was made with another key");
  std::string message;
  if (signature_.prehashed) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->blake.get(), digest, &length) != 1 || length != 64)
      return tl::unexpected<std::string>("the signature could not be checked");
    message.assign(reinterpret_cast<const char*>(digest), length);
  } else {
    message = std::move(state_->message);
  }
  if (!ed25519_verify(key_, signature_.signature.data(), message))
    return tl::unexpected<std::string>("the signature is not valid");
  std::string global(reinterpret_cast<const char*>(signature_.signature.data()), 64);
  global += signature_.trusted_comment;
  if (!ed25519_verify(key_, signature_.global_signature.data(), global))
    return tl::unexpected<std::string>("the signature's trusted comment is not valid");
  return {};
}

tl::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                       std::string_view message) {
  Verifier verifier(key, signature);
  verifier.update(message);
  return verifier.finish();
}

}  // namespace quiva::minisign
