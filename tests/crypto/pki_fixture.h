// Keys, certificates and PKCS#12 files for the signature tests, made once per test program with
// the openssl command-line tool in a scratch folder.
#pragma once

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/test_files.h"

namespace quiva::testing_support {

class Pki {
 public:
  // The password of every PKCS#12 file made here.
  static constexpr const char* kPassword = "segreto";

  static const Pki& get() {
    static Pki pki;
    return pki;
  }

  std::string path(const std::string& name) const { return dir_ / name; }

 private:
  Pki() {
    const std::string p = kPassword;
    const char* script = R"SH(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/C=IT/O=Acme/CN=Acme Root CA" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.csr \
  -subj "/C=IT/O=Acme/CN=Mario Rossi (IT)" 2>/dev/null
openssl x509 -req -in rsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out rsa.pem -days 365 2>/dev/null
openssl pkcs12 -export -inkey rsa.key -in rsa.pem -certfile ca.pem -name signer -out rsa.p12 -passout pass:$P
openssl pkcs12 -export -legacy -inkey rsa.key -in rsa.pem -name signer -out legacy.p12 -passout pass:$P
openssl pkcs12 -export -nokeys -in ca.pem -out certonly.p12 -passout pass:$P
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout p256.key -out p256.pem \
  -days 365 -subj "/C=IT/O=Acme" 2>/dev/null
openssl pkcs12 -export -inkey p256.key -in p256.pem -out p256.p12 -passout pass:$P
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout p384.key -out p384.pem \
  -days 365 -subj "/CN=Luca Bianchi" 2>/dev/null
openssl pkcs12 -export -inkey p384.key -in p384.pem -out p384.p12 -passout pass:$P
openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -nodes -keyout pss.key -out pss.pem \
  -days 365 -subj "/CN=Anna PSS" 2>/dev/null
openssl pkcs12 -export -inkey pss.key -in pss.pem -out pss.p12 -passout pass:$P
openssl req -x509 -newkey ed25519 -nodes -keyout ed.key -out ed.pem -days 365 -subj "/CN=Ed" 2>/dev/null
openssl pkcs12 -export -inkey ed.key -in ed.pem -out ed25519.p12 -passout pass:$P
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-521 -nodes -keyout p521.key -out p521.pem \
  -days 365 -subj "/CN=Big Curve" 2>/dev/null
openssl pkcs12 -export -inkey p521.key -in p521.pem -out p521.p12 -passout pass:$P
)SH";
    RunOptions options;
    options.cwd = dir_.str();
    options.env["P"] = p;
    auto r = run_shell(script, options);
    if (!r.ok()) throw std::runtime_error("openssl fixtures failed: " + r.errors);
    // The RSA signer's certificate paired (by localKeyId) with the root's key: the openssl tool
    // refuses to write such a file, so it is put together here.
    write_mismatched(path("ca.key"), path("rsa.pem"), path("mismatch.p12"));
  }

  static void write_mismatched(const std::string& key_pem, const std::string& cert_pem,
                               const std::string& out) {
    std::FILE* kf = std::fopen(key_pem.c_str(), "r");
    std::FILE* cf = std::fopen(cert_pem.c_str(), "r");
    EVP_PKEY* key = kf ? PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr) : nullptr;
    X509* cert = cf ? PEM_read_X509(cf, nullptr, nullptr, nullptr) : nullptr;
    if (kf) std::fclose(kf);
    if (cf) std::fclose(cf);
    if (!key || !cert) throw std::runtime_error("mismatched fixture: cannot read PEM files");
    unsigned char id[] = {'k', '1'};
    STACK_OF(PKCS12_SAFEBAG)* cert_bags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* key_bags = nullptr;
    STACK_OF(PKCS7)* safes = nullptr;
    PKCS12_SAFEBAG* cb = PKCS12_add_cert(&cert_bags, cert);
    PKCS12_SAFEBAG* kb = PKCS12_add_key(&key_bags, key, 0, PKCS12_DEFAULT_ITER,
                                        NID_pbe_WithSHA1And3_Key_TripleDES_CBC, kPassword);
    const bool bagged = cb && kb && PKCS12_add_localkeyid(cb, id, 2) &&
                        PKCS12_add_localkeyid(kb, id, 2) &&
                        PKCS12_add_safe(&safes, cert_bags, -1, 0, nullptr) &&
                        PKCS12_add_safe(&safes, key_bags, -1, 0, nullptr);
    PKCS12* p12 = bagged ? PKCS12_add_safes(safes, 0) : nullptr;
    const bool ok =
        p12 && PKCS12_set_mac(p12, kPassword, -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr) == 1;
    std::FILE* of = ok ? std::fopen(out.c_str(), "wb") : nullptr;
    const bool written = of && i2d_PKCS12_fp(of, p12) == 1;
    if (of) std::fclose(of);
    PKCS12_free(p12);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(cert_bags, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(key_bags, PKCS12_SAFEBAG_free);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!written) throw std::runtime_error("mismatched fixture: cannot write " + out);
  }

  ScratchDir dir_;
};

}  // namespace quiva::testing_support
