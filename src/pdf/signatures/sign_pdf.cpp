#include "pdf/signatures/sign_pdf.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/path_policy.h"
#include "core/system_error.h"
#include "crypto/cms_signer.h"
#include "crypto/identity.h"
#include "pdf/signatures/byte_range.h"
#include "pdf/signatures/placeholder.h"
#include "pdf/signatures/signature_field.h"

namespace quiva {

namespace {

constexpr const char* kLogTarget = "quiva_desktop_lib::pdf::sign";

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

AppError mismatched_key() {
  return AppError::pdf(
      "La chiave privata del file PKCS#12 non corrisponde al certificato del firmatario");
}

// What a verifier will find in the finished file: our array at our offset, our CMS in the gap,
// and a signature that the certificate's key accepts over the digest of the covered bytes.
bool signed_file_verifies(const std::string& bytes, const ByteRange& range,
                          std::uint64_t byte_range_offset, const DetachedCms& cms,
                          const SigningIdentity& identity) {
  bool listed = false;
  for (const ByteRangeLocation& at : find_byte_ranges(bytes)) {
    if (at.offset == byte_range_offset && at.byte_range == range) listed = true;
  }
  if (!listed) return false;
  auto blob = extract_signature_contents(bytes, range);
  if (!blob || *blob != cms.der) return false;
  auto covered = collect_signed_bytes(bytes, range);
  const DigestKind digest = signing_digest(identity);
  if (!covered || compute_digest(digest, *covered) != cms.content_digest) return false;
  return verify_with_certificate(identity.certificate.der, identity, digest, cms.signed_attributes,
                                 cms.signature);
}

// A number as the message shows it: the shortest text that reads back the same.
std::string number_text(double v) {
  std::ostringstream out;
  out.precision(17);
  for (int digits = 1; digits <= 17; ++digits) {
    std::ostringstream trial;
    trial.precision(digits);
    trial << v;
    if (std::stod(trial.str()) == v) return trial.str();
  }
  out << v;
  return out.str();
}

}  // namespace

std::optional<AppError> check_signature_box(double x, double y, double width, double height) {
  const auto refuse = [](std::string message) {
    return pdf_error("invalid_signature_box", std::move(message));
  };
  const struct {
    const char* key;
    double value;
  } values[] = {{"sigX", x}, {"sigY", y}, {"sigWidth", width}, {"sigHeight", height}};
  for (const auto& v : values) {
    if (!std::isfinite(v.value)) return refuse(std::string(v.key) + " non è un numero finito");
  }
  // The box is given in fractions of the page, from its top left corner, and lies on it.
  constexpr double kSlack = 1e-9;
  if (x < 0 || x >= 1) {
    return refuse("sigX deve essere da 0 a meno di 1 (frazione della larghezza della pagina): " +
                  number_text(x));
  }
  if (y < 0 || y >= 1) {
    return refuse("sigY deve essere da 0 a meno di 1 (frazione dell'altezza della pagina): " +
                  number_text(y));
  }
  if (width <= 0 || x + width > 1 + kSlack) {
    return refuse(
        "sigWidth deve essere maggiore di 0 e restare nella pagina (sigX + sigWidth al "
        "massimo 1): " +
        number_text(width));
  }
  if (height <= 0 || y + height > 1 + kSlack) {
    return refuse(
        "sigHeight deve essere maggiore di 0 e restare nella pagina (sigY + sigHeight "
        "al massimo 1): " +
        number_text(height));
  }
  return std::nullopt;
}

std::string format_signing_time(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

std::vector<std::string> signature_appearance_lines(const CertificateSummary& summary,
                                                    const std::string& signing_time,
                                                    const std::optional<std::string>& reason,
                                                    const std::optional<std::string>& location) {
  const std::string r = reason.value_or("");
  const std::string l = location.value_or("");
  return {
      "Firmato da: " + summary.signer,
      "Emesso da: " + summary.issuer,
      "Valido: " + summary.valid_from + " - " + summary.valid_to,
      "Data firma: " + signing_time,
      r.empty() ? std::string() : "Motivo: " + r,
      l.empty() ? std::string() : "Luogo: " + l,
  };
}

std::size_t count_byte_ranges(const std::string& path) {
  auto bytes = read_whole(path);
  return bytes ? find_byte_ranges(*bytes).size() : 0;
}

Result<CertInfo> sign_pdf_x509(std::string_view path, std::string_view output_path,
                               std::string_view certificate_path,
                               std::string_view certificate_password,
                               std::optional<std::string> reason,
                               std::optional<std::string> location, std::uint32_t sig_page,
                               double sig_x, double sig_y, double sig_width, double sig_height) {
  if (auto refused = check_signature_box(sig_x, sig_y, sig_width, sig_height)) {
    return fail(*refused);
  }
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  auto certificate = check_read_path(certificate_path);
  if (!certificate) return fail(certificate.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());
  std::error_code ec;
  if (!std::filesystem::exists(*input, ec) || ec) return fail(AppError::file_not_found(*input));

  auto p12 = read_whole(*certificate);
  if (!p12) {
    return fail(AppError::io("Lettura certificato fallita: " + system_error_text(errno)));
  }
  auto identity = load_signing_identity(*p12, std::string(certificate_password));
  if (!identity) return fail(map_cms_error(identity.error()));
  if (!key_matches_certificate(*identity)) return fail(mismatched_key());
  const CertificateSummary summary = certificate_summary(identity->certificate);

  const std::string signing_time = format_signing_time(std::chrono::system_clock::now());
  SignatureFieldRequest request;
  request.lines = signature_appearance_lines(summary, signing_time, reason, location);
  auto reserve = estimate_cms_reserve(*identity);
  if (!reserve) return fail(map_cms_error(reserve.error()));
  request.reserve = *reserve;
  request.existing_signatures = count_byte_ranges(*input);
  request.page = sig_page;
  request.x = sig_x;
  request.y = sig_y;
  request.width = sig_width;
  request.height = sig_height;
  request.signer = summary.signer;
  request.reason = std::move(reason);
  request.location = std::move(location);

  auto prepared = prepare_signature_field(*input, request);
  if (!prepared) return fail(prepared.error());
  std::string& bytes = prepared->bytes;
  const std::uint64_t p = prepared->contents_offset;
  const std::uint64_t gap_end = p + 2 * request.reserve + 2;
  const ByteRange range = {0, static_cast<std::int64_t>(p), static_cast<std::int64_t>(gap_end),
                           static_cast<std::int64_t>(bytes.size() - gap_end)};
  if (auto patched = patch_byte_range(bytes, prepared->byte_range_offset, range); !patched) {
    return fail(AppError::pdf("Aggiornamento ByteRange fallito: " + patched.error()));
  }
  std::string content;
  content.reserve(bytes.size() - 2 * request.reserve - 2);
  content.append(bytes, 0, static_cast<std::size_t>(p));
  content.append(bytes, static_cast<std::size_t>(gap_end), std::string::npos);

  auto cms = sign_detached_cms(*identity, content, std::chrono::system_clock::now());
  if (!cms) return fail(map_cms_error(cms.error()));
  if (cms->der.size() > request.reserve) {
    return fail(pdf_error("signature_too_large",
                          "Firma CMS di " + std::to_string(cms->der.size()) +
                              " byte: non entra nello spazio riservato di " +
                              std::to_string(request.reserve) +
                              " byte. Il file NON è stato salvato come firmato digitalmente."));
  }
  write_signature_hex(bytes, p, cms->der, request.reserve);
  if (!signed_file_verifies(bytes, range, prepared->byte_range_offset, *cms, *identity)) {
    return fail(pdf_error("signature_not_verifiable",
                          "La firma prodotta non risulta verificabile. Il file NON è stato "
                          "salvato come firmato digitalmente."));
  }
  if (auto written = write_file_atomically(*output, bytes); !written) {
    return fail(AppError::pdf("Scrittura PDF firmato fallita: " + written.error().message()));
  }
  log_target(kLogTarget)
      .info("PDF digitally signed with X.509 certificate signer={} incremental={}", summary.signer,
            request.existing_signatures > 0);
  return cert_info(summary);
}

}  // namespace quiva
