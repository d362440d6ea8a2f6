#include "pdf/signatures/sign_pdf.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include "crypto/pki_fixture.h"
#include "crypto/trust.h"
#include "pdf/signatures/byte_range.h"
#include "pdf/signatures/verify.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::build_pdf;
using testing_support::have_tool;
using testing_support::Pki;
using testing_support::quote;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::run_shell;
using testing_support::ScratchDir;

struct SignOptions {
  std::string certificate = "rsa.p12";
  std::string password = Pki::kPassword;
  std::optional<std::string> reason;
  std::optional<std::string> location;
  std::uint32_t page = 0;
  double x = 0.55;
  double y = 0.85;
  double width = 0.4;
  double height = 0.12;
};

Result<CertInfo> sign(const std::string& in, const std::string& out, const SignOptions& o = {}) {
  return sign_pdf_x509(in, out, Pki::get().path(o.certificate), o.password, o.reason, o.location,
                       o.page, o.x, o.y, o.width, o.height);
}

// One signature as pdfsig reports it.
struct PdfsigEntry {
  std::string field;
  bool valid = false;
  bool total = false;
  bool digest_mismatch = false;
};

std::vector<PdfsigEntry> pdfsig(const std::string& file) {
  auto r = run_program("pdfsig", {file});
  std::vector<PdfsigEntry> out;
  for (const std::string& line : r.lines) {
    if (line.rfind("Signature #", 0) == 0) out.emplace_back();
    if (out.empty()) continue;
    if (line.find("Signature Field Name: ") != std::string::npos) {
      out.back().field = line.substr(line.find(": ") + 2);
    }
    if (line.find("Signature is Valid") != std::string::npos) out.back().valid = true;
    if (line.find("- Total document signed") != std::string::npos) out.back().total = true;
    if (line.find("Digest Mismatch") != std::string::npos ||
        line.find("Signature is Invalid") != std::string::npos) {
      out.back().digest_mismatch = true;
    }
  }
  return out;
}

// Our own verifier's records of a file, with the test authority's root as the only root.
std::vector<SignatureVerification> verify_ours(const std::string& file) {
  std::vector<std::string> errors;
  const auto roots = read_system_roots(Pki::get().path("ca.pem"), errors);
  return verify_signatures_in(read_file(file), roots, std::chrono::system_clock::now());
}

// `openssl cms -verify` over the exact bytes of each /ByteRange, the chain not checked.
void expect_openssl_verifies(const ScratchDir& dir, const std::string& file) {
  const std::string bytes = read_file(file);
  const auto ranges = find_byte_ranges(bytes);
  ASSERT_FALSE(ranges.empty());
  for (const ByteRangeLocation& at : ranges) {
    auto cms = extract_signature_contents(bytes, at.byte_range);
    auto content = collect_signed_bytes(bytes, at.byte_range);
    ASSERT_TRUE(cms && content);
    const std::string sig = dir.write("sig.der", *cms);
    const std::string data = dir.write("signed.bin", *content);
    auto r = run_program("openssl",
                         {"cms", "-verify", "-binary", "-noverify", "-inform", "DER", "-in", sig,
                          "-content", data, "-out", "/dev/null"},
                         {.stderr_to = testing_support::Stderr::kMerged});
    EXPECT_TRUE(r.ok()) << r.output;
  }
}

// qpdf's structural check, the cross-reference sections included, finds nothing to mend.
void expect_qpdf_check_clean(const std::string& file) {
  auto r = run_program("qpdf", {"--check", file}, {.stderr_to = testing_support::Stderr::kMerged});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
}

bool is_prefix_by_cmp(const std::string& input, const std::string& output) {
  const auto size = std::to_string(read_file(input).size());
  return run_program("cmp", {"-n", size, input, output}).ok();
}

std::string flat_document() { return testing_support::flat_pdf(2); }

// The page and form objects kept apart from the page and the catalog, with a field already
// named as our first signature would be.
std::string separate_annots_and_fields() {
  return testing_support::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>",
      "[6 0 R]",
      "<< /Fields 7 0 R /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Quiva Signature 1) /Rect [10 10 100 30] "
      "/P 3 0 R >>",
      "[6 0 R]",
  });
}

// A page turned by 90 degrees whose media box comes from the page tree.
std::string rotated_inherited_box() {
  return testing_support::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 400 600] /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R >>",
  });
}

std::string damaged_xref() {
  testing_support::PdfDoc doc;
  doc.pages.push_back({.width = 300, .height = 300, .content = "0 0 1 rg 0 0 50 50 re f"});
  doc.layout.xref_shift = 5;  // every offset of the table points five bytes too far
  return build_pdf(doc);
}

std::shared_ptr<QPDF> open(const std::string& file) {
  auto pdf = qpdf_load_file(file);
  if (!pdf) throw std::runtime_error(pdf.error().message());
  return *pdf;
}

QPDFObjectHandle signature_widget(QPDF& pdf, const std::string& name) {
  QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
  for (int i = 0; i < fields.getArrayNItems(); ++i) {
    QPDFObjectHandle f = fields.getArrayItem(i);
    if (f.getKey("/T").isString() && f.getKey("/T").getUTF8Value() == name) return f;
  }
  return QPDFObjectHandle::newNull();
}

class SignPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("pdfsig") || !have_tool("openssl") || !have_tool("qpdf")) {
      GTEST_SKIP() << "pdfsig, openssl and qpdf are needed";
    }
  }
  ScratchDir dir_;
};

TEST_F(SignPdf, EveryKeyKindGivesATotalSignatureThatVerifies) {
  const std::string input = dir_.write("in.pdf", flat_document());
  struct Case {
    const char* p12;
    // Debian's pdfsig (poppler on NSS) calls every RSASSA-PSS signature invalid, the one that
    // `openssl cms -sign` makes with the same certificate included: for those openssl alone
    // judges the signature.
    bool pdfsig_judges;
  };
  const Case cases[] = {{"rsa.p12", true},
                        {"legacy.p12", true},
                        {"pss.p12", false},
                        {"p256.p12", true},
                        {"p384.p12", true}};
  for (const auto& [p12, pdfsig_judges] : cases) {
    SCOPED_TRACE(p12);
    const std::string output = dir_ / (std::string(p12) + ".pdf");
    auto info = sign(input, output, {.certificate = p12});
    ASSERT_TRUE(info) << info.error().message();
    const auto report = pdfsig(output);
    ASSERT_EQ(report.size(), 1u);
    if (pdfsig_judges) EXPECT_TRUE(report[0].valid);
    EXPECT_TRUE(report[0].total);
    EXPECT_EQ(report[0].field, "Quiva Signature 1");
    expect_openssl_verifies(dir_, output);
    EXPECT_TRUE(is_prefix_by_cmp(input, output));
    const auto ours = verify_ours(output);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].integrity, "intact") << ours[0].detail.value_or("");
    EXPECT_TRUE(ours[0].digest_matches);
    ASSERT_TRUE(ours[0].coverage);
    EXPECT_TRUE(ours[0].coverage->covers_whole_document);
    // Only the RSA signer's certificate (in both files) is issued by the test authority.
    const bool issued = std::string(p12) == "rsa.p12" || std::string(p12) == "legacy.p12";
    EXPECT_EQ(ours[0].trust_chain_verified, issued);
  }
}

TEST_F(SignPdf, InputsOfEveryShapeAreSignedAsAnUpdate) {
  const std::string flat = dir_.write("flat.pdf", flat_document());
  ASSERT_TRUE(
      run_program("qpdf", {"--object-streams=generate", flat, dir_ / "xrefstream.pdf"}).ok());
  struct Case {
    const char* name;
    std::string file;
    bool kept_as_prefix;
  };
  const Case cases[] = {
      {"xref table", flat, true},
      {"xref stream", dir_ / "xrefstream.pdf", true},
      {"annots and fields by reference", dir_.write("apart.pdf", separate_annots_and_fields()),
       true},
      {"turned page, inherited box", dir_.write("rotated.pdf", rotated_inherited_box()), true},
      // QPDF mends these while reading: the file is written again, then signed.
      {"damaged xref", dir_.write("damaged.pdf", damaged_xref()), false},
      {"startxref past the end",
       dir_.write("bad-end.pdf", flat_document() + "startxref\n99999999\n%%EOF\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir_ / "signed.pdf";
    auto info = sign(c.file, output, {.certificate = "p256.p12"});
    ASSERT_TRUE(info) << info.error().message();
    const auto report = pdfsig(output);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(report[0].valid);
    EXPECT_TRUE(report[0].total);
    expect_openssl_verifies(dir_, output);
    expect_qpdf_check_clean(output);
    EXPECT_EQ(is_prefix_by_cmp(c.file, output), c.kept_as_prefix);
    const std::string bytes = read_file(output);
    // The update's own cross-reference section is of the kind the input ends with.
    const std::string original = read_file(c.file);
    const bool stream_input = original.rfind("/Type /XRef") != std::string::npos;
    const std::size_t own = bytes.rfind(stream_input ? "/Type /XRef" : "\nxref\n");
    if (c.kept_as_prefix) {
      ASSERT_NE(own, std::string::npos);
      EXPECT_GT(own, original.size());
      EXPECT_NE(bytes.find("/Prev ", own), std::string::npos);
    }
  }
}

TEST_F(SignPdf, ObjectsKeptApartStayReachableAndTheFieldNameIsUnique) {
  const std::string input = dir_.write("apart.pdf", separate_annots_and_fields());
  const std::string output = dir_ / "signed.pdf";
  ASSERT_TRUE(sign(input, output));
  auto pdf = open(output);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  EXPECT_TRUE(page.getKey("/Annots").isIndirect());
  EXPECT_EQ(page.getKey("/Annots").getArrayNItems(), 2);
  QPDFObjectHandle fields = pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
  EXPECT_TRUE(fields.isIndirect());
  EXPECT_EQ(fields.getArrayNItems(), 2);
  EXPECT_EQ(pdf->getRoot().getKey("/AcroForm").getKey("/SigFlags").getIntValue(), 3);
  // "Quiva Signature 1" is the text field's name already.
  QPDFObjectHandle widget = signature_widget(*pdf, "Quiva Signature 2");
  ASSERT_TRUE(widget.isDictionary());
  EXPECT_EQ(widget.getKey("/P").getObjGen(), page.getObjGen());
  EXPECT_EQ(pdfsig(output).at(0).field, "Quiva Signature 2");
}

TEST_F(SignPdf, TheWidgetSitsOnTheDisplayedPage) {
  const std::string input = dir_.write("rotated.pdf", rotated_inherited_box());
  const std::string output = dir_ / "signed.pdf";
  ASSERT_TRUE(sign(input, output));
  auto pdf = open(output);
  QPDFObjectHandle widget = signature_widget(*pdf, "Quiva Signature 1");
  ASSERT_TRUE(widget.isDictionary());
  auto rect = widget.getKey("/Rect").getArrayAsVector();
  ASSERT_EQ(rect.size(), 4u);
  // The displayed page is 600 x 400: the box is 240 x 48 there, 48 x 240 in user space.
  EXPECT_NEAR(rect[2].getNumericValue() - rect[0].getNumericValue(), 48, 0.01);
  EXPECT_NEAR(rect[3].getNumericValue() - rect[1].getNumericValue(), 240, 0.01);
  for (auto& v : rect) EXPECT_GE(v.getNumericValue(), 0);
  EXPECT_LE(rect[2].getNumericValue(), 400);
  EXPECT_LE(rect[3].getNumericValue(), 600);
  // The appearance is turned with the page, so its text reads upright.
  QPDFObjectHandle ap = widget.getKey("/AP").getKey("/N");
  EXPECT_EQ(ap.getDict().getKey("/BBox").unparse(), "[ 0 0 240 48 ]");
  EXPECT_TRUE(ap.getDict().getKey("/Matrix").isArray());
}

TEST_F(SignPdf, SigningTwiceKeepsTheFirstSignatureValidButNoLongerTotal) {
  const std::string input = dir_.write("in.pdf", flat_document());
  const std::string once = dir_ / "once.pdf";
  const std::string twice = dir_ / "twice.pdf";
  ASSERT_TRUE(sign(input, once, {.certificate = "rsa.p12"}));
  auto second = sign(once, twice, {.certificate = "p384.p12"});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->signer, "Luca Bianchi");
  EXPECT_TRUE(is_prefix_by_cmp(once, twice));
  const auto report = pdfsig(twice);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].field, "Quiva Signature 1");
  EXPECT_EQ(report[1].field, "Quiva Signature 2");
  EXPECT_TRUE(report[0].valid);
  EXPECT_FALSE(report[0].total);
  EXPECT_TRUE(report[1].valid);
  EXPECT_TRUE(report[1].total);
  expect_openssl_verifies(dir_, twice);
  expect_qpdf_check_clean(twice);
  const auto ours = verify_ours(twice);
  ASSERT_EQ(ours.size(), 2u);
  for (const auto& record : ours) EXPECT_EQ(record.integrity, "intact");
  ASSERT_TRUE(ours[0].coverage && ours[1].coverage);
  EXPECT_FALSE(ours[0].coverage->covers_whole_document);
  EXPECT_TRUE(ours[1].coverage->covers_whole_document);
}

TEST_F(SignPdf, OneFlippedByteBreaksTheSignature) {
  const std::string input = dir_.write("in.pdf", flat_document());
  const std::string output = dir_ / "signed.pdf";
  ASSERT_TRUE(sign(input, output));
  std::string bytes = read_file(output);
  const std::size_t at = bytes.find("(Page 1)");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 'X';
  const std::string broken = dir_.write("broken.pdf", bytes);
  const auto report = pdfsig(broken);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_FALSE(report[0].valid);
  EXPECT_TRUE(report[0].digest_mismatch);
}

TEST_F(SignPdf, TheDictionaryCarriesTextStringsAndTheAppearanceTheLines) {
  const std::string input = dir_.write("in.pdf", flat_document());
  struct Case {
    std::optional<std::string> reason, location;
    const char* reason_pdf;    // /Reason as written
    const char* location_pdf;  // /Location as written
    const char* shown_line;    // in the appearance, or ""
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "(Firma digitale)", "()", ""},
      {"", "", "()", "()", ""},
      {"Approvato", "Città", "(Approvato)", "(Citt\xe0)", "(Luogo: Citt\xe0)"},
      // No PDFDocEncoding for the Polish letter: UTF-16BE with its byte-order mark.
      {"Zgoda",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "(Zgoda)", "<feff014100f30064017a>",
       "(Luogo: ?\xf3"
       "d?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason_pdf);
    const std::string output = dir_ / "signed.pdf";
    ASSERT_TRUE(sign(input, output, {.reason = c.reason, .location = c.location}));
    const std::string bytes = read_file(output);
    const std::string update = bytes.substr(read_file(input).size());
    EXPECT_NE(update.find(std::string("/Reason ") + c.reason_pdf + " /Location " + c.location_pdf +
                          " /ContactInfo (Quiva by Bremtal) /ByteRange ["),
              std::string::npos)
        << update.substr(0, 2000);
    EXPECT_NE(update.find("/Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                          "/Name (Mario Rossi \\(IT\\)) /M (D:"),
              std::string::npos);
    // Paired parentheses stay as they are in content (escaped once, by the encoder).
    EXPECT_NE(update.find("(Firmato da: Mario Rossi (IT)) Tj"), std::string::npos);
    if (*c.shown_line) {
      EXPECT_NE(update.find(c.shown_line), std::string::npos);
    } else {
      EXPECT_EQ(update.find("(Luogo:"), std::string::npos);
      EXPECT_EQ(update.find("(Motivo:"), std::string::npos);
    }
  }
}

TEST_F(SignPdf, RefusalsLeaveTheOutputUnwritten) {
  const std::string flat = dir_.write("in.pdf", flat_document());
  const std::string encrypted = dir_ / "encrypted.pdf";
  ASSERT_TRUE(run_program("qpdf", {"--encrypt", "u", "o", "256", "--", flat, encrypted}).ok());
  const std::string owner_only = dir_ / "owner.pdf";
  ASSERT_TRUE(run_program("qpdf", {"--encrypt", "", "o", "256", "--", flat, owner_only}).ok());
  // A signed file whose end is then damaged: it could only be written again whole.
  ASSERT_TRUE(sign(flat, dir_ / "signed.pdf"));
  const std::string damaged_signed = dir_.write(
      "damaged-signed.pdf", read_file(dir_ / "signed.pdf") + "startxref\n99999999\n%%EOF\n");
  const std::string no_pages = dir_.write(
      "no-pages.pdf", testing_support::pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                         "<< /Type /Pages /Kids [] /Count 0 >>"}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::string input;
    SignOptions options;
    const char* kind;
    const char* code;
    const char* message_start;
  };
  const Case cases[] = {
      {"wrong password",
       flat,
       {.password = "sbagliata"},
       "pdf",
       "cert_wrong_password",
       "Password del certificato errata"},
      {"key of another certificate",
       flat,
       {.certificate = "mismatch.p12"},
       "pdf",
       "pdf",
       "La chiave privata del file PKCS#12 non corrisponde al certificato"},
      {"encrypted", encrypted, {}, "pdf", "pdf_encrypted", "Il PDF è protetto da password"},
      {"encrypted, empty user password",
       owner_only,
       {},
       "pdf",
       "pdf_encrypted",
       "Il PDF è protetto da password"},
      {"signed and damaged",
       damaged_signed,
       {},
       "pdf",
       "signed_pdf_needs_rewrite",
       "Il PDF contiene già firme digitali"},
      {"page beyond the last",
       flat,
       {.page = 2},
       "invalid_page",
       "invalid_page",
       "Pagina della firma inesistente: sigPage 2, il PDF ha 2 pagine (da 0 a 1)"},
      {"page 4294967295",
       flat,
       {.page = 4294967295u},
       "invalid_page",
       "invalid_page",
       "Pagina della firma inesistente: sigPage 4294967295"},
      {"no pages", no_pages, {}, "invalid_page", "invalid_page", "Il PDF non ha pagine"},
      {"left of the page", flat, {.x = -1}, "pdf", "invalid_signature_box", "sigX deve essere"},
      {"at the right edge", flat, {.x = 1}, "pdf", "invalid_signature_box", "sigX deve essere"},
      {"above the page", flat, {.y = -0.1}, "pdf", "invalid_signature_box", "sigY deve essere"},
      {"wider than the page",
       flat,
       {.width = 5},
       "pdf",
       "invalid_signature_box",
       "sigWidth deve essere maggiore di 0 e restare nella pagina (sigX + sigWidth al massimo 1): "
       "5"},
      {"no width", flat, {.width = 0}, "pdf", "invalid_signature_box", "sigWidth deve essere"},
      {"below the page", flat, {.height = 0.2}, "pdf", "invalid_signature_box", "sigHeight"},
      {"negative height", flat, {.height = -0.12}, "pdf", "invalid_signature_box", "sigHeight"},
      {"not a number", flat, {.y = nan}, "pdf", "invalid_signature_box", "sigY non è un numero"},
      {"infinite width",
       flat,
       {.width = std::numeric_limits<double>::infinity()},
       "pdf",
       "invalid_signature_box",
       "sigWidth non è un numero"},
      {"missing input", dir_ / "missing.pdf", {}, "file_not_found", "file_not_found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir_ / "out.pdf";
    auto r = sign(c.input, output, c.options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().code(), c.code);
    EXPECT_EQ(r.error().message().rfind(c.message_start, 0), 0u) << r.error().message();
    EXPECT_EQ(r.error().message().find(c.options.password), std::string::npos);
    EXPECT_NE(r.error().message().find_first_not_of("0123456789"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST_F(SignPdf, SigningInPlaceReplacesTheInputWithTheSignedFile) {
  const std::string original = flat_document();
  const std::string file = dir_.write("in.pdf", original);
  auto info = sign(file, file, {.certificate = "p384.p12"});
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->signer, "Luca Bianchi");
  const std::string bytes = read_file(file);
  EXPECT_EQ(bytes.substr(0, original.size()), original);
  EXPECT_TRUE(pdfsig(file).at(0).valid);
  // No temporary file is left beside it.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"in.pdf"});
}

TEST(SigningText, LinesAndTime) {
  const CertificateSummary summary{"Mario", "Acme", "2026-01-01 00:00:00", "2027-01-01 00:00:00",
                                   false};
  EXPECT_EQ(
      format_signing_time(std::chrono::system_clock::time_point(std::chrono::seconds(1740837909))),
      "2025-03-01 14:05:09 UTC");
  const auto lines = signature_appearance_lines(summary, "T", "", std::string("Roma"));
  EXPECT_EQ(lines, (std::vector<std::string>{"Firmato da: Mario", "Emesso da: Acme",
                                             "Valido: 2026-01-01 00:00:00 - 2027-01-01 00:00:00",
                                             "Data firma: T", "", "Luogo: Roma"}));
}

}  // namespace
}  // namespace quiva
