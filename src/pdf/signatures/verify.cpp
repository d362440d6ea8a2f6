#include "pdf/signatures/verify.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/logging.h"
#include "core/path_policy.h"
#include "core/system_error.h"
#include "crypto/cms_verify.h"

namespace quiva {

namespace {

// The whole file, or the errno of the failure.
tl::expected<std::string, int> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected<int>(errno);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return tl::unexpected<int>(e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool accepted_sub_filter(const std::optional<std::string>& name) {
  return name && (*name == "adbe.pkcs7.detached" || *name == "ETSI.CAdES.detached");
}

bool is_space(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The gap must be the /Contents value of the dictionary that holds this /ByteRange: the key
// "/Contents" right before it, and no end of object between the keyword and the gap. Another
// signature dictionary that copies an earlier array would otherwise borrow that signature's
// CMS and read as intact.
bool gap_is_own_contents(std::string_view bytes, std::uint64_t keyword,
                         const ByteRangeCoverage& coverage) {
  std::size_t before = static_cast<std::size_t>(coverage.gap_start);
  while (before > 0 && is_space(bytes[before - 1])) --before;
  static constexpr std::string_view kContents = "/Contents";
  if (before < kContents.size() ||
      bytes.substr(before - kContents.size(), kContents.size()) != kContents) {
    return false;
  }
  const auto from = static_cast<std::size_t>(std::min<std::uint64_t>(keyword, coverage.gap_start));
  const auto to = static_cast<std::size_t>(std::max<std::uint64_t>(keyword, coverage.gap_end));
  const std::string_view between = bytes.substr(from, to - from);
  return between.find("endobj") == std::string_view::npos;
}

SignatureVerification verify_one(std::string_view bytes, const ByteRangeLocation& location,
                                 std::uint32_t index, const std::vector<std::string>& roots,
                                 std::chrono::system_clock::time_point now) {
  SignatureVerification rec;
  rec.index = index;
  rec.sub_filter = find_sub_filter_before(bytes, location.offset);
  if (!rec.sub_filter) rec.sub_filter = find_sub_filter_in_dictionary(bytes, location.offset);
  rec.byte_range = location.byte_range;

  auto coverage = check_byte_range_coverage(location.byte_range, bytes.size());
  if (!coverage) {
    rec.detail = coverage.error();
    return rec;
  }
  rec.coverage = *coverage;
  auto blob = extract_signature_contents(bytes, location.byte_range);
  if (!blob) {
    rec.detail = blob.error();
    return rec;
  }
  if (!gap_is_own_contents(bytes, location.offset, *coverage)) {
    rec.detail = "La finestra esclusa dal /ByteRange non è il /Contents di questa firma";
    return rec;
  }
  auto signed_bytes = collect_signed_bytes(bytes, location.byte_range);
  if (!signed_bytes) {
    rec.detail = signed_bytes.error();
    return rec;
  }
  if (auto der = read_signer_certificate(*blob)) {
    if (auto summary = summarize_certificate_der(*der)) {
      rec.signer = summary->signer;
      rec.issuer = summary->issuer;
      rec.valid_from = summary->valid_from;
      rec.valid_to = summary->valid_to;
      rec.self_signed = summary->self_signed;
    }
  }
  if (!accepted_sub_filter(rec.sub_filter)) {
    rec.detail = "Tipo di firma non verificabile in-app (/SubFilter: " +
                 (rec.sub_filter ? *rec.sub_filter : std::string("assente")) + ")";
    return rec;
  }
  auto cms = verify_detached_cms(*blob, *signed_bytes);
  if (!cms) {
    rec.detail = "Verifica crittografica non riuscita: " + cms.error().message();
    return rec;
  }
  rec.signer = cms->signer;
  rec.issuer = cms->issuer;
  rec.valid_from = cms->valid_from;
  rec.valid_to = cms->valid_to;
  rec.self_signed = cms->self_signed;
  rec.signing_time = cms->signing_time;
  rec.digest_algorithm = cms->digest_algorithm;
  if (cms->digest_ok && cms->signature_ok) {
    rec.integrity = "intact";
    rec.digest_matches = true;
    auto [verified, failure] =
        evaluate_trust_chain(cms->signer_certificate_der, cms->other_certificates_der, roots, now);
    rec.trust_chain_verified = verified;
    rec.trust_failure = failure;
  } else {
    rec.integrity = "broken";
  }
  return rec;
}

// The record of a signature dictionary without a usable /ByteRange: there, and unverifiable.
SignatureVerification unranged_record(std::string_view bytes, const UnrangedSignature& found,
                                      std::uint32_t index) {
  SignatureVerification rec;
  rec.index = index;
  rec.sub_filter = find_sub_filter_in_dictionary(bytes, found.offset);
  if (found.contents) {
    if (auto der = read_signer_certificate(*found.contents)) {
      if (auto summary = summarize_certificate_der(*der)) {
        rec.signer = summary->signer;
        rec.issuer = summary->issuer;
        rec.valid_from = summary->valid_from;
        rec.valid_to = summary->valid_to;
        rec.self_signed = summary->self_signed;
      }
    }
  }
  const std::string which =
      found.field_name ? "La firma del campo «" + *found.field_name + "»" : std::string("La firma");
  rec.detail = which +
               " non ha un /ByteRange utilizzabile (assente o non valido): non si può sapere quali "
               "byte copre, quindi non è verificabile";
  return rec;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ByteRangeCoverage& c) {
  j = nlohmann::ordered_json{{"covers_whole_document", c.covers_whole_document},
                             {"covered_bytes", c.covered_bytes},
                             {"file_size", c.file_size},
                             {"unsigned_leading_bytes", c.unsigned_leading_bytes},
                             {"unsigned_trailing_bytes", c.unsigned_trailing_bytes},
                             {"gap_start", c.gap_start},
                             {"gap_end", c.gap_end}};
}

void to_json(nlohmann::ordered_json& j, const SignatureVerification& r) {
  auto text_or_null = [](const std::optional<std::string>& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
  };
  j = nlohmann::ordered_json::object();
  j["index"] = r.index;
  j["integrity"] = r.integrity;
  j["digest_matches"] = r.digest_matches;
  j["trust_chain_verified"] = r.trust_chain_verified;
  j["trust_failure"] = r.trust_failure
                           ? nlohmann::ordered_json(trust_failure_name(*r.trust_failure))
                           : nlohmann::ordered_json(nullptr);
  j["self_signed"] = r.self_signed;
  j["signer"] = r.signer;
  j["issuer"] = r.issuer;
  j["valid_from"] = r.valid_from;
  j["valid_to"] = r.valid_to;
  j["signing_time"] = text_or_null(r.signing_time);
  j["digest_algorithm"] = text_or_null(r.digest_algorithm);
  j["sub_filter"] = text_or_null(r.sub_filter);
  j["byte_range"] = nlohmann::ordered_json::array(
      {r.byte_range[0], r.byte_range[1], r.byte_range[2], r.byte_range[3]});
  j["coverage"] =
      r.coverage ? nlohmann::ordered_json(*r.coverage) : nlohmann::ordered_json(nullptr);
  j["detail"] = text_or_null(r.detail);
}

std::vector<SignatureVerification> verify_signatures_in(std::string_view bytes,
                                                        const std::vector<std::string>& roots,
                                                        std::chrono::system_clock::time_point now) {
  // Both kinds in file order, numbered in that order.
  const auto ranged = find_byte_ranges(bytes);
  const auto unranged = find_unranged_signatures(bytes);
  std::vector<SignatureVerification> out;
  std::size_t r = 0;
  std::size_t u = 0;
  std::uint32_t index = 0;
  while (r < ranged.size() || u < unranged.size()) {
    if (u >= unranged.size() || (r < ranged.size() && ranged[r].offset < unranged[u].offset)) {
      out.push_back(verify_one(bytes, ranged[r++], index++, roots, now));
    } else {
      out.push_back(unranged_record(bytes, unranged[u++], index++));
    }
  }
  return out;
}

Result<std::vector<SignatureVerification>> verify_pdf_signature(std::string_view path) {
  auto checked = check_read_path(path);
  if (!checked) return fail(checked.error());
  struct stat st {};
  if (::stat(checked->c_str(), &st) != 0) return fail(AppError::file_not_found(*checked));
  auto bytes_read = read_whole_file(*checked);
  if (!bytes_read) {
    return fail(AppError::io("Lettura PDF fallita: " + system_error_text(bytes_read.error())));
  }
  const std::string bytes = std::move(*bytes_read);
  if (find_byte_ranges(bytes).empty() && find_unranged_signatures(bytes).empty()) {
    return std::vector<SignatureVerification>{};
  }
  const auto roots = load_trust_roots();
  const auto now = std::chrono::system_clock::now();
  auto records = verify_signatures_in(bytes, roots, now);
  log_target("quiva_desktop_lib::pdf::sign")
      .info("PDF signature verification completed signatures={}", records.size());
  return records;
}

}  // namespace quiva
