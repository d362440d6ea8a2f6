// Signed PDFs for the verification tests, made at test time: a small certification authority
// (openssl ca, with chosen validity dates and key usages), an NSS database for poppler's pdfsig,
// PKCS#12 files for MuPDF's mutool sign, and our own signer on `openssl cms` for the kinds
// those two cannot make (ECDSA, RSA-PSS, no signed attributes, a subject key id).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva::testing_support {

class SignedPdfs {
 public:
  static constexpr const char* kPassword = "segreto";

  static const SignedPdfs& get() {
    static SignedPdfs files;
    return files;
  }

  std::string path(const std::string& name) const { return dir_ / name; }
  const ScratchDir& dir() const { return dir_; }

  // An unsigned one-page PDF with an empty signature field (object 4), as mutool sign needs.
  static std::string field_pdf() {
    return pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 0 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Contents 5 0 R "
         ">>",
         "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Firma1) /Rect [10 10 100 50] /P 3 0 R "
         "/F 4 >>",
         stream_object("BT /F1 12 Tf 20 200 Td (Ciao) Tj ET")},
        {.version = "1.7"});
  }

  // `input` signed by pdfsig with the NSS nickname into `output` (paths in the scratch folder).
  void pdfsig_sign(const std::string& input, const std::string& nick, const std::string& output,
                   const std::string& extra = "") const {
    run("pdfsig -nssdir sql:nss -add-signature -nick " + nick + " " + extra + " " + input + " " +
        output);
  }

  // The field of field_pdf() signed by mutool with a PKCS#12 file.
  void mutool_sign(const std::string& p12, const std::string& output) const {
    dir_.write("field-" + output, field_pdf());
    run("mutool sign -s " + p12 + " -P " + kPassword + " -o " + output + " field-" + output + " 4");
  }

  // What pdfsig says of each signature: "Signature is Valid.", "Digest Mismatch.", ... and
  // whether it reports the whole document signed.
  struct PdfsigVerdict {
    std::string validation;
    std::string certificate;
    bool total = false;
  };
  std::vector<PdfsigVerdict> pdfsig_verdicts(const std::string& file) const {
    auto r = run_shell("pdfsig -nssdir sql:nss " + quote(file),
                       {.cwd = dir_.str(), .stderr_to = Stderr::kDiscarded});
    std::vector<PdfsigVerdict> out;
    for (const auto& line : r.lines) {
      if (line.rfind("Signature #", 0) == 0) out.emplace_back();
      if (out.empty()) continue;
      if (line.find("Total document signed") != std::string::npos) out.back().total = true;
      const std::string v = "Signature Validation: ";
      if (auto at = line.find(v); at != std::string::npos) {
        out.back().validation = line.substr(at + v.size());
      }
      const std::string c = "Certificate Validation: ";
      if (auto at = line.find(c); at != std::string::npos) {
        out.back().certificate = line.substr(at + c.size());
      }
    }
    return out;
  }

  // Options of our own signer.
  struct CmsSigner {
    std::string cert = "rsa.pem";
    std::string key = "rsa.key";
    std::string md = "sha256";
    std::string options;  // more `openssl cms -sign` options (-noattr, -keyid, -nocerts, ...)
    std::string sub_filter = "/adbe.pkcs7.detached";
  };

  // A one-page PDF whose signature dictionary holds a detached CMS made by `openssl cms` over
  // its /ByteRange; /SubFilter is written after /Contents when `sub_filter_last`.
  std::string cms_signed_pdf(const CmsSigner& s, bool sub_filter_last = false) const {
    const std::size_t reserve = 8192;
    const std::string placeholder = "/ByteRange [0 0000000000 0000000000 0000000000]";
    const std::string sub = s.sub_filter.empty() ? "" : "/SubFilter " + s.sub_filter + " ";
    const std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite " +
                            (sub_filter_last ? std::string() : sub) + placeholder + " /Contents <" +
                            std::string(reserve * 2, '0') + "> " +
                            (sub_filter_last ? sub : std::string()) + "/M (D:20260101000000Z) >>";
    std::string pdf = pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
         "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Firma) /Rect [0 0 0 0] /P 3 0 R /V 5 0 "
         "R /F 4 >>",
         sig},
        {.version = "1.7"});
    const std::size_t lt = pdf.find("/Contents <") + 10;
    const std::size_t gt = lt + reserve * 2 + 1;
    char range[64];
    std::snprintf(range, sizeof range, "/ByteRange [0 %010zu %010zu %010zu]", lt, gt + 1,
                  pdf.size() - gt - 1);
    pdf.replace(pdf.find(placeholder), placeholder.size(), range);
    const std::string content = pdf.substr(0, lt) + pdf.substr(gt + 1);
    const std::string name = "content-" + std::to_string(counter_++);
    dir_.write(name, content);
    run("openssl cms -sign -binary -outform DER -in " + name + " -signer " + s.cert + " -inkey " +
        s.key + " -md " + s.md + " " + s.options + " -out " + name + ".der");
    const std::string der = read_file(dir_ / (name + ".der"));
    if (der.size() > reserve) throw std::runtime_error("CMS too large for the test reserve");
    static const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < der.size(); ++i) {
      const auto b = static_cast<unsigned char>(der[i]);
      pdf[lt + 1 + 2 * i] = digits[b >> 4];
      pdf[lt + 2 + 2 * i] = digits[b & 15];
    }
    return pdf;
  }

  void run(const std::string& command) const {
    auto r = run_shell(command, {.cwd = dir_.str(), .stderr_to = Stderr::kMerged});
    if (!r.ok()) throw std::runtime_error(command + " failed: " + r.output);
  }

 private:
  SignedPdfs() {
    const char* script = R"SH(set -e
cat > ca.cnf <<'CNF'
[ca]
default_ca=d
[d]
dir=.
database=index.txt
new_certs_dir=newcerts
serial=serial
default_md=sha256
policy=p
unique_subject=no
email_in_dn=no
[p]
commonName=supplied
organizationName=optional
countryName=optional
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
subjectKeyIdentifier=hash
[email]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
extendedKeyUsage=emailProtection
[server]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
[caleaf]
basicConstraints=critical,CA:TRUE
keyUsage=critical,digitalSignature,keyCertSign
CNF
mkdir newcerts; touch index.txt; echo 1000 > serial
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/C=IT/O=Acme/CN=Acme Root CA" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
openssl x509 -in ca.pem -outform DER -out ca.der
issue() { # name, common name, extensions, key options, first day, last day
  openssl req -newkey $4 -nodes -keyout $1.key -out $1.csr -subj "/O=Acme/CN=$2" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in $1.csr -out $1.pem \
    -extensions $3 -startdate $5 -enddate $6 -notext 2>/dev/null
  openssl pkcs12 -export -inkey $1.key -in $1.pem -certfile ca.pem -name $1 -out $1.p12 \
    -passout pass:$P
  openssl x509 -in $1.pem -outform DER -out $1.der
}
issue rsa "Mario Rossi" leaf rsa:2048 20250101000000Z 20450101000000Z
# The same serial, issuer, subject and dates with another key: a certificate of equal length
# that does not match the signature.
echo 1000 > serial; : > index.txt
issue impostor "Mario Rossi" leaf rsa:2048 20250101000000Z 20450101000000Z
issue expired "Scaduto" leaf rsa:2048 20200101000000Z 20210101000000Z
issue future "Futuro" leaf rsa:2048 20400101000000Z 20410101000000Z
issue server "Solo Server" server rsa:2048 20250101000000Z 20450101000000Z
issue email "Solo Email" email rsa:2048 20250101000000Z 20450101000000Z
issue caleaf "CA Foglia" caleaf rsa:2048 20250101000000Z 20450101000000Z
issue p256 "Ec Firmatario" leaf "ec -pkeyopt ec_paramgen_curve:P-256" 20250101000000Z 20450101000000Z
issue p384 "Ec Grande" leaf "ec -pkeyopt ec_paramgen_curve:P-384" 20250101000000Z 20450101000000Z
openssl req -x509 -newkey rsa-pss -pkeyopt rsa_keygen_bits:2048 -nodes -keyout pss.key \
  -out pss.pem -days 365 -subj "/CN=Anna PSS" 2>/dev/null
mkdir nss
certutil -N -d sql:nss --empty-password
for n in rsa expired future server email caleaf; do pk12util -i $n.p12 -d sql:nss -W $P >/dev/null; done
certutil -M -d sql:nss -n "Acme Root CA - Acme" -t "CT,C,C"
)SH";
    // Made once per build and script (key generation takes seconds), under a lock since the
    // test programs run in parallel; each program works on its own copy.
    namespace fs = std::filesystem;
    const fs::path base = fs::path(QUIVA_BIN_DIR).parent_path() / "test-fixtures";
    char tag[32];
    std::snprintf(tag, sizeof tag, "signatures-%016zx", std::hash<std::string>{}(script));
    const fs::path cache = base / tag;
    fs::create_directories(base);
    const int lock =
        ::open((base / (std::string(tag) + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("fixture lock failed");
    if (!fs::exists(cache / "ready")) {
      const fs::path work = base / (std::string(tag) + ".tmp");
      fs::remove_all(work);
      fs::create_directories(work);
      RunOptions options;
      options.cwd = work.string();
      options.env["P"] = kPassword;
      options.stderr_to = Stderr::kMerged;
      auto r = run_shell(script, options);
      if (!r.ok()) {
        ::close(lock);
        throw std::runtime_error("signature fixtures failed: " + r.output);
      }
      write_file(work / "ready", "");
      fs::remove_all(cache);
      fs::rename(work, cache);
    }
    ::close(lock);
    fs::copy(cache, dir_.path(), fs::copy_options::recursive);
    dir_.write("plain.pdf", simple_pdf(1));
  }

  ScratchDir dir_;
  mutable int counter_ = 0;
};

}  // namespace quiva::testing_support
