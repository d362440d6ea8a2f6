#include "crypto/trust.h"

#include <gtest/gtest.h>

#include "pdf/signatures/verify_support.h"

namespace quiva {
namespace {

using testing_support::EnvOverride;
using testing_support::read_file;
using testing_support::SignedPdfs;

const SignedPdfs& pdfs() { return SignedPdfs::get(); }

std::chrono::system_clock::time_point at_year(int year) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 1;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST(EvaluateTrustChain, PurposesValidityAndPath) {
  const std::vector<std::string> roots = {read_file(pdfs().path("ca.der"))};
  struct Case {
    const char* name;
    const char* cert;
    std::vector<std::string> roots;
    int year;
    bool verified;
    std::optional<TrustFailure> failure;
  };
  const Case cases[] = {
      {"no extended key usage", "rsa", roots, 2030, true, std::nullopt},
      {"emailProtection", "email", roots, 2030, true, std::nullopt},
      {"expired at the time of the check", "rsa", roots, 2046, false, TrustFailure::Expired},
      {"not yet valid", "rsa", roots, 2024, false, TrustFailure::NotYetValid},
      {"serverAuth only", "server", roots, 2030, false, TrustFailure::NotForDocumentSigning},
      {"CA certificate as signer", "caleaf", roots, 2030, false, TrustFailure::Other},
      {"issuer not among the roots",
       "rsa",
       {read_file(pdfs().path("p256.der"))},
       2030,
       false,
       TrustFailure::UnknownIssuer},
      // The failure reported is that of an attempt the key usage allows: the path itself.
      {"emailProtection, unknown issuer",
       "email",
       {read_file(pdfs().path("p256.der"))},
       2030,
       false,
       TrustFailure::UnknownIssuer},
      {"no root at all", "rsa", {}, 2030, false, TrustFailure::NoTrustStore},
      {"roots that do not decode", "rsa", {"\x30\x00"}, 2030, false, TrustFailure::NoTrustStore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [verified, failure] = evaluate_trust_chain(
        read_file(pdfs().path(std::string(c.cert) + ".der")), {}, c.roots, at_year(c.year));
    EXPECT_EQ(verified, c.verified);
    EXPECT_EQ(failure, c.failure);
  }
  auto [ok, failure] = evaluate_trust_chain("not a certificate", {}, roots, at_year(2030));
  EXPECT_FALSE(ok);
  EXPECT_EQ(failure, TrustFailure::Other);
}

TEST(EvaluateTrustChain, IntermediatesComeFromTheCms) {
  // A root only the signer's issuer knows: trusted through the CMS's certificates.
  pdfs().run(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout top.key "
      "-out top.pem -days 3650 -subj /CN=Top -addext basicConstraints=critical,CA:TRUE "
      "2>/dev/null && openssl x509 -in top.pem -outform DER -out top.der && "
      "printf 'basicConstraints=critical,CA:TRUE\\n' > mid.ext && "
      "openssl req -new -key ca.key -subj '/C=IT/O=Acme/CN=Acme Root CA' -out mid.csr && "
      "openssl x509 -req -in mid.csr -CA top.pem -CAkey top.key -CAcreateserial -days 3650 "
      "-extfile mid.ext -outform DER -out mid.der 2>/dev/null");
  const std::vector<std::string> roots = {read_file(pdfs().path("top.der"))};
  const std::string signer = read_file(pdfs().path("rsa.der"));
  EXPECT_EQ(evaluate_trust_chain(signer, {read_file(pdfs().path("mid.der"))}, roots, at_year(2030)),
            std::make_pair(true, std::optional<TrustFailure>{}));
  EXPECT_EQ(evaluate_trust_chain(signer, {}, roots, at_year(2030)).second,
            TrustFailure::UnknownIssuer);
}

TEST(LoadTrustRoots, EnvironmentReplacesTheSystemBundle) {
  const std::string ca = pdfs().path("ca.pem");
  const std::string rsa = pdfs().path("rsa.pem");
  pdfs().dir().make_dir("roots");
  std::filesystem::copy_file(rsa, pdfs().path("roots/a.pem"),
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(ca, pdfs().path("roots/b.pem"),
                             std::filesystem::copy_options::overwrite_existing);
  pdfs().dir().write("roots/readme.txt", "not a certificate\n");
  {
    EnvOverride file("SSL_CERT_FILE", ca);
    EnvOverride dir("SSL_CERT_DIR", std::nullopt);
    EXPECT_EQ(load_trust_roots(), std::vector<std::string>{read_file(pdfs().path("ca.der"))});
  }
  {
    EnvOverride file("SSL_CERT_FILE", std::nullopt);
    EnvOverride dir("SSL_CERT_DIR", pdfs().path("nowhere") + ":" + pdfs().path("roots"));
    EXPECT_EQ(load_trust_roots(), (std::vector<std::string>{read_file(pdfs().path("rsa.der")),
                                                            read_file(pdfs().path("ca.der"))}));
  }
  {
    EnvOverride file("SSL_CERT_FILE", pdfs().path("missing.pem"));
    EnvOverride dir("SSL_CERT_DIR", std::nullopt);
    EXPECT_TRUE(load_trust_roots().empty());
  }
  if (std::filesystem::exists(kSystemRootBundle)) {
    EnvOverride file("SSL_CERT_FILE", std::nullopt);
    EnvOverride dir("SSL_CERT_DIR", std::nullopt);
    const auto system = load_trust_roots();
    EXPECT_GT(system.size(), 10u);
  }
}

TEST(LoadTrustRoots, SystemBundleKeepsRootsValidNowForServerAuthentication) {
  std::string bundle;
  for (const char* name : {"ca", "expired", "future", "email", "server"}) {
    bundle += read_file(pdfs().path(std::string(name) + ".pem"));
  }
  const std::string path = pdfs().dir().write("bundle.pem", bundle + bundle);
  std::vector<std::string> errors;
  EXPECT_EQ(read_system_roots(path, errors),
            (std::vector<std::string>{read_file(pdfs().path("ca.der")),
                                      read_file(pdfs().path("server.der"))}));
  EXPECT_TRUE(errors.empty());

  pdfs().dir().write("damaged.pem",
                     "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  EXPECT_TRUE(read_system_roots(pdfs().path("damaged.pem"), errors).empty());
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace quiva
