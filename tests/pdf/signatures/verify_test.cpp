#include "pdf/signatures/verify.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/certificate.h"
#include "crypto/der.h"
#include "pdf/signatures/verify_support.h"

namespace quiva {
namespace {

using testing_support::EnvOverride;
using testing_support::first_blob;
using testing_support::first_range;
using testing_support::flip_signed_byte;
using testing_support::LogCapture;
using testing_support::read_file;
using testing_support::replace_all;
using testing_support::SignedPdfs;
using testing_support::verify_bytes;
using testing_support::with_blob;
using testing_support::with_range;

const SignedPdfs& pdfs() { return SignedPdfs::get(); }

// A file made once per test program by the named tool.
std::string pdfsig_file(const std::string& nick, const std::string& input = "plain.pdf",
                        const std::string& extra = "") {
  const std::string out = "pdfsig-" + nick + "-" + input;
  if (!std::filesystem::exists(pdfs().path(out))) pdfs().pdfsig_sign(input, nick, out, extra);
  return pdfs().path(out);
}

bool reads_as_valid(const SignatureVerification& r) {
  return r.integrity == "intact" && r.coverage && r.coverage->covers_whole_document;
}

// Our verdicts against pdfsig's, signature by signature: intact exactly when pdfsig finds the
// signature valid, broken when it finds the digest mismatched, and the same "total document
// signed".
void expect_agreement(const std::string& path) {
  SCOPED_TRACE(path);
  const auto theirs = pdfs().pdfsig_verdicts(path);
  const auto ours = verify_bytes(read_file(path));
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i].integrity == "intact", theirs[i].validation == "Signature is Valid.")
        << ours[i].integrity << " / " << theirs[i].validation << " / "
        << ours[i].detail.value_or("");
    if (theirs[i].validation == "Digest Mismatch.") EXPECT_EQ(ours[i].integrity, "broken");
    ASSERT_TRUE(ours[i].coverage);
    EXPECT_EQ(ours[i].coverage->covers_whole_document, theirs[i].total);
  }
}

TEST(VerifyPdfSignature, AgreesWithPdfsigOnFilesSignedByPdfsigAndMutool) {
  // Twice signed: the second signature is an incremental update over the first.
  const std::string once = pdfsig_file("rsa");
  std::filesystem::copy_file(once, pdfs().path("once.pdf"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::string twice = pdfsig_file("email", "once.pdf");
  pdfs().mutool_sign("rsa.p12", "mutool.pdf");
  const std::string cases[] = {once, pdfsig_file("rsa", "plain.pdf", "-etsi"), twice,
                               pdfs().path("mutool.pdf")};
  for (const auto& path : cases) {
    expect_agreement(path);
    // One changed byte inside the signed range: broken, as pdfsig reads it.
    const std::string flipped =
        pdfs().dir().write("flipped.pdf", flip_signed_byte(read_file(path)));
    expect_agreement(flipped);
    EXPECT_EQ(verify_bytes(read_file(flipped)).front().integrity, "broken");
  }
}

TEST(VerifyPdfSignature, RecordsWhatEachSignatureCovers) {
  const std::string twice = [] {
    std::filesystem::copy_file(pdfsig_file("rsa"), pdfs().path("base.pdf"),
                               std::filesystem::copy_options::overwrite_existing);
    return pdfsig_file("email", "base.pdf");
  }();
  const std::string first = read_file(pdfsig_file("rsa"));
  const std::string bytes = read_file(twice);
  const auto records = verify_bytes(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].index, 0u);
  EXPECT_EQ(records[1].index, 1u);
  for (const auto& r : records) {
    EXPECT_EQ(r.integrity, "intact");
    EXPECT_TRUE(r.digest_matches);
    EXPECT_EQ(r.sub_filter, "adbe.pkcs7.detached");
    EXPECT_EQ(r.digest_algorithm, "SHA-256");
    // NSS writes no signingTime attribute.
    EXPECT_EQ(r.signing_time, std::nullopt);
    EXPECT_EQ(r.detail, std::nullopt);
    EXPECT_TRUE(r.trust_chain_verified);
    EXPECT_EQ(r.trust_failure, std::nullopt);
    EXPECT_EQ(r.issuer, "Acme Root CA");
  }
  EXPECT_EQ(records[0].signer, "Mario Rossi");
  EXPECT_EQ(records[1].signer, "Solo Email");
  // The earlier signature stops where the later revision begins.
  ASSERT_TRUE(records[0].coverage && records[1].coverage);
  EXPECT_FALSE(records[0].coverage->covers_whole_document);
  EXPECT_EQ(records[0].coverage->unsigned_trailing_bytes, bytes.size() - first.size());
  EXPECT_TRUE(records[1].coverage->covers_whole_document);
  for (const auto& r : records) {
    const auto& c = *r.coverage;
    EXPECT_EQ(c.unsigned_leading_bytes + c.covered_bytes + (c.gap_end - c.gap_start) +
                  c.unsigned_trailing_bytes,
              c.file_size);
  }
}

// Each forgery must not read as a valid signature of the whole file.
TEST(VerifyPdfSignature, AttacksDoNotReadAsValid) {
  const std::string signed_rsa = read_file(pdfsig_file("rsa"));
  const std::string ours = pdfs().cms_signed_pdf({});
  const std::string other =
      pdfs().cms_signed_pdf({.cert = "email.pem", .key = "email.key"}, /*sub_filter_last=*/true);
  const ByteRange r = first_range(signed_rsa);
  const ByteRange o = first_range(ours);

  const std::string rsa_der = read_file(pdfs().path("rsa.der"));
  const std::string impostor_der = read_file(pdfs().path("impostor.der"));
  ASSERT_EQ(rsa_der.size(), impostor_der.size());
  const std::string sha256 = der::oid(oids::kSha256);

  struct Case {
    const char* name;
    std::string bytes;
    const char* integrity;
    const char* detail;  // the start of the detail, or nullptr
    bool ask_pdfsig;
  };
  const Case cases[] = {
      {"range short of the end", with_range(signed_rsa, {r[0], r[1], r[2], r[3] - 10}), "broken",
       nullptr, true},
      {"range past the end", with_range(signed_rsa, {r[0], r[1], r[2], r[3] + 10}), "unverifiable",
       "Il /ByteRange dichiara", false},
      // pdfsig calls this one "Total document signed": it looks only at the end of the file.
      {"leading bytes left out", with_range(signed_rsa, {5, r[1] - 5, r[2], r[3]}), "broken",
       nullptr, false},
      {"ranges shifted by one", with_range(signed_rsa, {0, r[1] + 1, r[2] + 1, r[3] - 1}),
       "unverifiable", "La finestra esclusa dal /ByteRange non contiene", false},
      {"overlapping ranges", with_range(signed_rsa, {0, r[2] + 10, r[2], r[3]}), "unverifiable",
       "Le due parti del /ByteRange si sovrappongono", false},
      {"bytes after the signed part", signed_rsa + "\n% aggiunto\n", "intact", nullptr, true},
      {"changed byte in the signed range", flip_signed_byte(signed_rsa), "broken", nullptr, true},
      {"another signature's CMS", with_blob(ours, first_blob(other)), "broken", nullptr, false},
      {"certificate that does not match",
       with_blob(ours, replace_all(first_blob(ours), rsa_der, impostor_der)), "broken", nullptr,
       false},
      {"digest claimed as SHA-384",
       with_blob(ours, replace_all(first_blob(ours), sha256, der::oid(oids::kSha384))), "broken",
       nullptr, false},
      {"digest claimed as SHA-512 (BER)",
       with_blob(signed_rsa, replace_all(first_blob(signed_rsa), sha256, der::oid(oids::kSha512))),
       "broken", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = verify_bytes(c.bytes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].integrity, c.integrity) << records[0].detail.value_or("");
    EXPECT_FALSE(reads_as_valid(records[0]));
    if (c.detail) {
      ASSERT_TRUE(records[0].detail);
      EXPECT_EQ(records[0].detail->rfind(c.detail, 0), 0u) << *records[0].detail;
    }
    if (c.ask_pdfsig) expect_agreement(pdfs().dir().write("attack.pdf", c.bytes));
  }

  // A second signature dictionary that repeats the first one's array borrows its CMS: the first
  // no longer covers the file, the second is not its own /Contents.
  char copy[96];
  std::snprintf(copy, sizeof copy, "/ByteRange [%lld %lld %lld %lld]", static_cast<long long>(o[0]),
                static_cast<long long>(o[1]), static_cast<long long>(o[2]),
                static_cast<long long>(o[3]));
  const std::string second =
      ours + "9 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached " +
      copy + " /Contents <00> >>\nendobj\n";
  const auto records = verify_bytes(second);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].integrity, "intact");
  EXPECT_FALSE(reads_as_valid(records[0]));
  EXPECT_EQ(records[1].integrity, "unverifiable");
  EXPECT_EQ(records[1].detail,
            "La finestra esclusa dal /ByteRange non è il /Contents di questa firma");
}

TEST(VerifyPdfSignature, SubFilterDecidesWhatIsVerified) {
  struct Case {
    const char* name;
    std::string sub_filter;
    bool last;
    std::optional<std::string> found;
    const char* integrity;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {"before the array", "/adbe.pkcs7.detached", false, "adbe.pkcs7.detached", "intact", {}},
      {"after the contents", "/adbe.pkcs7.detached", true, "adbe.pkcs7.detached", "intact", {}},
      {"CAdES", "/ETSI.CAdES.detached", false, "ETSI.CAdES.detached", "intact", {}},
      {"other kind", "/adbe.pkcs7.sha1", false, "adbe.pkcs7.sha1", "unverifiable",
       "Tipo di firma non verificabile in-app (/SubFilter: adbe.pkcs7.sha1)"},
      {"letter case", "/ADBE.PKCS7.DETACHED", true, "ADBE.PKCS7.DETACHED", "unverifiable",
       "Tipo di firma non verificabile in-app (/SubFilter: ADBE.PKCS7.DETACHED)"},
      {"absent", "", false, std::nullopt, "unverifiable",
       "Tipo di firma non verificabile in-app (/SubFilter: assente)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = verify_bytes(pdfs().cms_signed_pdf({.sub_filter = c.sub_filter}, c.last));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sub_filter, c.found);
    EXPECT_EQ(records[0].integrity, c.integrity);
    EXPECT_EQ(records[0].detail, c.detail);
    // Who signed is shown whatever the kind.
    EXPECT_EQ(records[0].signer, "Mario Rossi");
    EXPECT_EQ(records[0].valid_from, "2025-01-01 00:00:00");
    EXPECT_EQ(records[0].valid_to, "2045-01-01 00:00:00");
  }
}

TEST(VerifyPdfSignature, ACmsThatCannotBeVerifiedSaysWhy) {
  struct Case {
    const char* name;
    std::string options;
    const char* detail;
    const char* signer;  // read from the blob before the verification, when it can be
  };
  const Case cases[] = {
      {"signer certificate left out", "-nocerts",
       "Verifica crittografica non riuscita: Il CMS non contiene il certificato del firmatario",
       ""},
      {"content encapsulated", "-nodetach",
       "Verifica crittografica non riuscita: Struttura CMS non valida: il CMS incapsula un "
       "contenuto: non è una firma detached",
       "Mario Rossi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = verify_bytes(pdfs().cms_signed_pdf({.options = c.options}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].integrity, "unverifiable");
    EXPECT_EQ(records[0].detail, c.detail);
    EXPECT_EQ(records[0].signer, c.signer);
    EXPECT_EQ(records[0].digest_algorithm, std::nullopt);
    EXPECT_FALSE(records[0].trust_chain_verified);
    EXPECT_EQ(records[0].trust_failure, std::nullopt);
    EXPECT_TRUE(records[0].coverage.has_value());
  }
}

TEST(VerifyPdfSignature, TrustOfEachSignerCertificate) {
  struct Case {
    const char* nick;
    bool verified;
    std::optional<TrustFailure> failure;
    const char* pdfsig;  // pdfsig's certificate verdict with the authority trusted
  };
  const Case cases[] = {
      {"rsa", true, std::nullopt, "Certificate is Trusted."},
      {"email", true, std::nullopt, "Certificate is Trusted."},
      {"expired", false, TrustFailure::Expired, "Certificate has Expired"},
      {"future", false, TrustFailure::NotYetValid, "Certificate has Expired"},
      {"server", false, TrustFailure::NotForDocumentSigning, nullptr},
      // NSS accepts a CA certificate as signer; a path validator does not.
      {"caleaf", false, TrustFailure::Other, "Certificate is Trusted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nick);
    const std::string path = pdfsig_file(c.nick);
    const auto records = verify_bytes(read_file(path));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].integrity, "intact");
    EXPECT_EQ(records[0].trust_chain_verified, c.verified);
    EXPECT_EQ(records[0].trust_failure, c.failure);
    if (c.pdfsig) EXPECT_EQ(pdfs().pdfsig_verdicts(path).at(0).certificate, c.pdfsig);
  }
}

TEST(VerifyPdfSignature, CommandReadsTheRootsOfTheEnvironment) {
  const std::string path = pdfsig_file("rsa");
  EnvOverride dir("SSL_CERT_DIR", std::nullopt);
  {
    EnvOverride file("SSL_CERT_FILE", pdfs().path("ca.pem"));
    LogCapture sign("quiva_desktop_lib::pdf::sign");
    LogCapture cms("quiva_desktop_lib::cms");
    auto records = verify_pdf_signature(path);
    ASSERT_TRUE(records) << records.error().message();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_TRUE(records->at(0).trust_chain_verified);
    EXPECT_EQ(sign.lines(), std::vector<std::string>{"info quiva_desktop_lib::pdf::sign PDF "
                                                     "signature verification completed "
                                                     "signatures=1"});
    ASSERT_EQ(cms.lines().size(), 1u);
    EXPECT_EQ(cms.lines()[0],
              "info quiva_desktop_lib::cms trust roots from the environment: SSL_CERT_FILE=" +
                  pdfs().path("ca.pem") + " SSL_CERT_DIR=");
  }
  {
    EnvOverride file("SSL_CERT_FILE", pdfs().path("pss.pem"));
    auto records = verify_pdf_signature(path);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->at(0).trust_failure, TrustFailure::UnknownIssuer);
  }
  {
    EnvOverride file("SSL_CERT_FILE", pdfs().path("missing.pem"));
    LogCapture cms("quiva_desktop_lib::cms");
    auto records = verify_pdf_signature(path);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->at(0).integrity, "intact");
    EXPECT_EQ(records->at(0).trust_failure, TrustFailure::NoTrustStore);
    ASSERT_EQ(cms.lines().size(), 2u);
    EXPECT_EQ(cms.lines()[1].rfind("warning quiva_desktop_lib::cms store certificati di sistema: " +
                                       pdfs().path("missing.pem") + ": No such file",
                                   0),
              0u)
        << cms.lines()[1];
  }
}

TEST(VerifyPdfSignature, FailsOnlyOnThePathAndTheFile) {
  {
    // No signature: no roots read, nothing logged.
    LogCapture sign("quiva_desktop_lib::pdf::sign");
    LogCapture cms("quiva_desktop_lib::cms");
    EnvOverride file("SSL_CERT_FILE", pdfs().path("missing.pem"));
    auto none = verify_pdf_signature(pdfs().path("plain.pdf"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(sign.lines().empty());
    EXPECT_TRUE(cms.lines().empty());
  }

  auto missing = verify_pdf_signature(pdfs().path("nowhere.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "file_not_found");
  EXPECT_EQ(missing.error().message(), pdfs().path("nowhere.pdf"));

  auto refused = verify_pdf_signature(pdfs().path("a/../plain.pdf"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "pdf");

  auto folder = verify_pdf_signature(pdfs().dir().str());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), "io");
  EXPECT_EQ(folder.error().message().rfind("Lettura PDF fallita: ", 0), 0u);
}

// A one-page file whose field 4 is a signature field with the given /V (a reference to object 5
// or a dictionary), object 5 being `signature`.
std::string field_with_value(const std::string& name, const std::string& value,
                             const std::string& signature) {
  return testing_support::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + name + " /Rect [10 10 100 50] /P 3 0 R" +
           value + " >>",
       signature});
}

TEST(VerifyPdfSignature, ASignatureWithoutAUsableByteRangeIsThereButUnverifiable) {
  const std::string sig = "/Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached";
  const std::string cms = "/Contents <" + std::string(40, '0') + ">";
  struct Case {
    const char* name;
    std::string bytes;
    const char* sub_filter;
    const char* field;  // the field name the detail names, or nullptr
  };
  const Case cases[] = {
      {"no /ByteRange",
       field_with_value("(Firma1)", " /V 5 0 R", "<< /Type /Sig " + sig + " " + cms + " >>"),
       "adbe.pkcs7.detached", "Firma1"},
      {"/ByteRange null",
       field_with_value("(Firma1)", " /V 5 0 R",
                        "<< /Type /Sig " + sig + " /ByteRange null " + cms + " >>"),
       "adbe.pkcs7.detached", "Firma1"},
      {"three numbers",
       field_with_value("(Firma1)", " /V 5 0 R",
                        "<< /Type /Sig " + sig + " /ByteRange [0 10 20] " + cms + " >>"),
       "adbe.pkcs7.detached", "Firma1"},
      {"no /Type, a CAdES /SubFilter",
       field_with_value("(Firma \\(bis\\))", " /V 5 0 R",
                        "<< /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached " + cms + " >>"),
       "ETSI.CAdES.detached", "Firma (bis)"},
      {"name in UTF-16",
       field_with_value("<FEFF004600EC0072006D0061>", " /V 5 0 R", "<< /Type /Sig " + sig + " >>"),
       "adbe.pkcs7.detached", "F\xc3\xacrma"},
      {"dictionary inside the field",
       field_with_value("(Interna)", " /V << /Type /Sig " + sig + " /ByteRange null >>", "<< >>"),
       "adbe.pkcs7.detached", "Interna"},
      {"no field refers to it", field_with_value("(Vuoto)", "", "<< /Type /Sig " + sig + " >>"),
       "adbe.pkcs7.detached", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = verify_bytes(c.bytes);
    ASSERT_EQ(records.size(), 1u);
    const SignatureVerification& r = records[0];
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.integrity, "unverifiable");
    EXPECT_FALSE(r.digest_matches);
    EXPECT_FALSE(r.coverage);
    EXPECT_EQ(r.sub_filter, c.sub_filter);
    EXPECT_EQ(r.byte_range, (ByteRange{0, 0, 0, 0}));
    ASSERT_TRUE(r.detail);
    if (c.field) {
      EXPECT_EQ(*r.detail, std::string("La firma del campo «") + c.field +
                               "» non ha un /ByteRange utilizzabile (assente o non valido): non si "
                               "può sapere quali byte copre, quindi non è verificabile");
    } else {
      EXPECT_EQ(r.detail->rfind("La firma non ha un /ByteRange utilizzabile", 0), 0u) << *r.detail;
    }
  }

  // What is not a signature: an empty signature field with its lock and seed values, and a
  // file that names the signature type only inside a string.
  const std::string empty_field = field_with_value(
      "(Da firmare)",
      " /Lock << /Type /SigFieldLock /Action /All >> /SV << /Type /SV /Filter /Adobe.PPKLite "
      "/SubFilter [/adbe.pkcs7.detached] >>",
      "<< /Type /Sigla /Title (/Type /Sig) >>");
  EXPECT_TRUE(verify_bytes(empty_field).empty());

  // After a sound signature, in file order and numbered in that order; the sound one is still
  // verified.
  const std::string ours = pdfs().cms_signed_pdf({});
  const auto both = verify_bytes(ours + "9 0 obj\n<< /Type /Sig " + sig + " /ByteRange null " +
                                 cms + " >>\nendobj\n");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].index, 0u);
  EXPECT_EQ(both[0].integrity, "intact");
  EXPECT_EQ(both[1].index, 1u);
  EXPECT_EQ(both[1].integrity, "unverifiable");

  // The command reports it too, where it used to answer "no signature".
  auto command = verify_pdf_signature(pdfs().dir().write("unranged.pdf", cases[1].bytes));
  ASSERT_TRUE(command);
  ASSERT_EQ(command->size(), 1u);
  EXPECT_EQ(command->at(0).integrity, "unverifiable");
}

TEST(VerifyPdfSignature, RecordJsonKeepsItsKeysAndNulls) {
  const auto records = verify_bytes("%PDF-1.7\n/ByteRange [0 -1 2 3]\n");
  ASSERT_EQ(records.size(), 1u);
  const nlohmann::ordered_json j = records[0];
  EXPECT_EQ(j.dump(),
            R"({"index":0,"integrity":"unverifiable","digest_matches":false,)"
            R"("trust_chain_verified":false,"trust_failure":null,"self_signed":false,"signer":"",)"
            R"("issuer":"","valid_from":"","valid_to":"","signing_time":null,)"
            R"("digest_algorithm":null,"sub_filter":null,"byte_range":[0,-1,2,3],)"
            R"("coverage":null,"detail":"Array /ByteRange con valori negativi"})");

  const auto intact = verify_bytes(pdfs().cms_signed_pdf({}));
  const nlohmann::ordered_json k = intact.at(0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : k.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "index", "integrity", "digest_matches", "trust_chain_verified", "trust_failure",
                "self_signed", "signer", "issuer", "valid_from", "valid_to", "signing_time",
                "digest_algorithm", "sub_filter", "byte_range", "coverage", "detail"}));
  EXPECT_EQ(k["coverage"].dump().substr(0, 30), R"({"covers_whole_document":true,)");
  EXPECT_EQ(k["trust_failure"], nullptr);
  EXPECT_EQ(k["detail"], nullptr);
}

}  // namespace
}  // namespace quiva
