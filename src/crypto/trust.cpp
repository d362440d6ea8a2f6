#include "crypto/trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/logging.h"
#include "core/system_error.h"
#include "crypto/certificate.h"
#include "crypto/cms_error.h"

namespace quiva {

namespace {

constexpr const char* kLogTarget = "quiva_desktop_lib::cms";

// The document signing purposes, in the order they are tried.
constexpr const char* kPurposes[] = {
    "2.5.29.37.0",              // anyExtendedKeyUsage
    "1.3.6.1.5.5.7.3.4",        // emailProtection
    "1.3.6.1.5.5.7.3.36",       // documentSigning (RFC 9336)
    "1.3.6.1.4.1.311.10.3.12",  // Microsoft document signing
    "1.2.840.113583.1.1.5",     // Adobe authentic documents trust
};

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

X509Ptr decode(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) x.reset();
  return x;
}

std::string encode(X509* x) {
  unsigned char* out = nullptr;
  const int n = i2d_X509(x, &out);
  if (n <= 0) return {};
  std::string der(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  OPENSSL_free(out);
  return der;
}

// Every PEM certificate of one file, appended; an error text when the file cannot be read or a
// certificate in it is damaged.
std::optional<std::string> read_pem_file(const std::string& path, std::vector<X509Ptr>& out) {
  ERR_clear_error();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return path + ": " + system_error_text(errno);
  std::unique_ptr<BIO, BioFree> bio(BIO_new_fp(file, BIO_CLOSE));
  if (!bio) {
    std::fclose(file);
    return path + ": " + openssl_error_text();
  }
  for (;;) {
    X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!x) break;
    out.emplace_back(x);
  }
  const unsigned long e = ERR_peek_last_error();
  if (e != 0 && !(ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE)) {
    return path + ": " + openssl_error_text();
  }
  ERR_clear_error();
  return std::nullopt;
}

bool usable_system_root(X509* x) {
  if (X509_cmp_current_time(X509_get0_notBefore(x)) >= 0) return false;
  if (X509_cmp_current_time(X509_get0_notAfter(x)) <= 0) return false;
  if ((X509_get_extension_flags(x) & EXFLAG_XKUSAGE) == 0) return true;
  return (X509_get_extended_key_usage(x) & (XKU_SSL_SERVER | XKU_ANYEKU)) != 0;
}

// Times of a trust anchor do not count (an anchor is its name and key); every other
// certificate of the path must be valid at the time of the check.
int ignore_anchor_times(int ok, X509_STORE_CTX* ctx) {
  if (ok) return ok;
  const int err = X509_STORE_CTX_get_error(ctx);
  if ((err == X509_V_ERR_CERT_HAS_EXPIRED || err == X509_V_ERR_CERT_NOT_YET_VALID) &&
      X509_STORE_CTX_get_error_depth(ctx) >= X509_STORE_CTX_get_num_untrusted(ctx)) {
    return 1;
  }
  return 0;
}

TrustFailure map_verify_error(int err) {
  switch (err) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TrustFailure::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TrustFailure::NotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return TrustFailure::UnknownIssuer;
    case X509_V_ERR_INVALID_PURPOSE:
      return TrustFailure::NotForDocumentSigning;
    case X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
      return TrustFailure::UnsupportedAlgorithm;
    default:
      return TrustFailure::Other;
  }
}

bool eku_allows(X509* x, const char* purpose) {
  if ((X509_get_extension_flags(x) & EXFLAG_XKUSAGE) == 0) return true;
  auto der = encode(x);
  auto cert = parse_certificate(der);
  if (!cert) return false;
  return std::find(cert->extended_key_usage.begin(), cert->extended_key_usage.end(), purpose) !=
         cert->extended_key_usage.end();
}

// Signatures made with SHA-1 or MD5 are not accepted in a path.
bool weak_signature(X509* x) {
  switch (X509_get_signature_nid(x)) {
    case NID_sha1WithRSAEncryption:
    case NID_ecdsa_with_SHA1:
    case NID_md5WithRSAEncryption:
    case NID_dsaWithSHA1:
      return true;
    default:
      return false;
  }
}

struct Chain {
  X509* leaf = nullptr;
  const Certificate* parsed = nullptr;
  X509_STORE* store = nullptr;
  STACK_OF(X509) * intermediates = nullptr;
  time_t time = 0;
};

// The DER of each certificate once, in order.
std::vector<std::string> distinct_der(const std::vector<X509Ptr>& certs) {
  std::vector<std::string> out;
  for (const auto& x : certs) {
    std::string der = encode(x.get());
    if (!der.empty() && std::find(out.begin(), out.end(), der) == out.end()) {
      out.push_back(std::move(der));
    }
  }
  return out;
}

// One attempt: the checks of the end-entity certificate in the validator's order (validity,
// basic constraints, extended key usage), then the path.
std::optional<TrustFailure> attempt(const Chain& c, const char* purpose) {
  time_t t = c.time;
  const int before = X509_cmp_time(X509_get0_notBefore(c.leaf), &t);
  const int after = X509_cmp_time(X509_get0_notAfter(c.leaf), &t);
  if (before == 0 || after == 0) return TrustFailure::Other;
  if (before > 0) return TrustFailure::NotYetValid;
  if (after < 0) return TrustFailure::Expired;
  if (c.parsed->is_ca) return TrustFailure::Other;
  if (c.parsed->has_extended_key_usage &&
      std::find(c.parsed->extended_key_usage.begin(), c.parsed->extended_key_usage.end(),
                purpose) == c.parsed->extended_key_usage.end()) {
    return TrustFailure::NotForDocumentSigning;
  }
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), c.store, c.leaf, c.intermediates) != 1) {
    ERR_clear_error();
    return TrustFailure::Other;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_time(param, t);
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_CTX_set_verify_cb(ctx.get(), ignore_anchor_times);
  const int ok = X509_verify_cert(ctx.get());
  const int err = X509_STORE_CTX_get_error(ctx.get());
  ERR_clear_error();
  if (ok != 1) return map_verify_error(err);
  // The certificates below the anchor: intermediates must allow the purpose too, and no
  // certificate may rest on a weak digest.
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  const int untrusted = X509_STORE_CTX_get_num_untrusted(ctx.get());
  for (int i = 0; i < untrusted && i < sk_X509_num(chain); ++i) {
    X509* x = sk_X509_value(chain, i);
    if (weak_signature(x)) return TrustFailure::UnsupportedAlgorithm;
    if (i > 0 && !eku_allows(x, purpose)) return TrustFailure::NotForDocumentSigning;
  }
  return std::nullopt;
}

}  // namespace

const char* trust_failure_name(TrustFailure failure) {
  switch (failure) {
    case TrustFailure::UnknownIssuer:
      return "unknown_issuer";
    case TrustFailure::Expired:
      return "expired";
    case TrustFailure::NotYetValid:
      return "not_yet_valid";
    case TrustFailure::NotForDocumentSigning:
      return "not_for_document_signing";
    case TrustFailure::UnsupportedAlgorithm:
      return "unsupported_algorithm";
    case TrustFailure::NoTrustStore:
      return "no_trust_store";
    case TrustFailure::Other:
      return "other";
  }
  return "other";
}

std::vector<std::string> load_trust_roots() {
  auto& log = log_target(kLogTarget);
  const char* file_env = std::getenv("SSL_CERT_FILE");
  const char* dir_env = std::getenv("SSL_CERT_DIR");
  const bool from_env = (file_env && *file_env) || (dir_env && *dir_env);
  std::vector<X509Ptr> certs;
  std::vector<std::string> errors;
  if (from_env) {
    log.info("trust roots from the environment: SSL_CERT_FILE={} SSL_CERT_DIR={}",
             file_env ? file_env : "", dir_env ? dir_env : "");
    if (file_env && *file_env) {
      if (auto e = read_pem_file(file_env, certs)) errors.push_back(*e);
    }
    if (dir_env && *dir_env) {
      std::string_view list = dir_env;
      while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string dir(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        if (dir.empty()) continue;
        std::error_code ec;
        std::vector<std::string> files;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec)) {
          std::error_code type_ec;
          if (std::filesystem::is_regular_file(it->path(), type_ec)) {
            files.push_back(it->path().string());
          }
        }
        if (ec) {
          errors.push_back(dir + ": " + ec.message());
          continue;
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
          if (auto e = read_pem_file(f, certs)) errors.push_back(*e);
        }
      }
    }
    for (const auto& e : errors) log.warn("store certificati di sistema: {}", e);
    return distinct_der(certs);
  }
  auto roots = read_system_roots(kSystemRootBundle, errors);
  for (const auto& e : errors) log.warn("store certificati di sistema: {}", e);
  return roots;
}

std::vector<std::string> read_system_roots(const std::string& bundle,
                                           std::vector<std::string>& errors) {
  std::vector<X509Ptr> all;
  if (auto e = read_pem_file(bundle, all)) errors.push_back(*e);
  std::vector<X509Ptr> usable;
  for (auto& x : all) {
    if (usable_system_root(x.get())) usable.push_back(std::move(x));
  }
  return distinct_der(usable);
}

std::pair<bool, std::optional<TrustFailure>> evaluate_trust_chain(
    std::string_view signer_der, const std::vector<std::string>& other_der,
    const std::vector<std::string>& roots, std::chrono::system_clock::time_point now) {
  auto parsed = parse_certificate(signer_der);
  X509Ptr leaf = decode(signer_der);
  if (!parsed || !leaf) return {false, TrustFailure::Other};

  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  int anchors = 0;
  for (const auto& r : roots) {
    X509Ptr x = decode(r);
    if (x && X509_STORE_add_cert(store.get(), x.get()) == 1) ++anchors;
  }
  ERR_clear_error();
  if (anchors == 0) return {false, TrustFailure::NoTrustStore};

  std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
  for (const auto& d : other_der) {
    if (X509Ptr x = decode(d)) {
      if (sk_X509_push(intermediates.get(), x.get()) > 0) x.release();
    }
  }

  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  Chain chain{leaf.get(), &*parsed, store.get(), intermediates.get(),
              static_cast<time_t>(seconds < 0 ? 0 : seconds)};

  // The reason reported is that of the last attempt whose purpose the certificate's extended
  // key usage allows: that attempt failed on the path itself. Only when it allows none is it
  // the last attempt's.
  std::optional<TrustFailure> reason;
  std::optional<TrustFailure> allowed_reason;
  for (const char* purpose : kPurposes) {
    auto failure = attempt(chain, purpose);
    if (!failure) return {true, std::nullopt};
    reason = failure;
    const bool allowed =
        !parsed->has_extended_key_usage ||
        std::find(parsed->extended_key_usage.begin(), parsed->extended_key_usage.end(), purpose) !=
            parsed->extended_key_usage.end();
    if (allowed) allowed_reason = failure;
  }
  return {false, allowed_reason ? allowed_reason : reason};
}

}  // namespace quiva
