// Command sign_pdf_x509: signs a PDF with the key and certificate of a PKCS#12 file as a visible
// signature field whose /Contents holds a detached CMS over the file's /ByteRange, appended to
// the input as an incremental update, and returns the signer certificate's summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "crypto/certificate.h"

namespace quiva {

// "%Y-%m-%d %H:%M:%S UTC" of a time.
std::string format_signing_time(std::chrono::system_clock::time_point time);

// The six appearance lines: signer, issuer, validity, signing time, reason and location (the
// last two empty when not given or empty).
std::vector<std::string> signature_appearance_lines(const CertificateSummary& summary,
                                                    const std::string& signing_time,
                                                    const std::optional<std::string>& reason,
                                                    const std::optional<std::string>& location);

// The refusal of a signature box that does not lie on the page: each value a fraction of the
// page (x and width of its width, y from the top and height of its height), the sizes above 0,
// the box within 0..1 both ways. Nothing when the box is sound.
std::optional<AppError> check_signature_box(double x, double y, double width, double height);

// The number of /ByteRange arrays in the file at `path`; 0 when it cannot be read.
std::size_t count_byte_ranges(const std::string& path);

[[nodiscard]] Result<CertInfo> sign_pdf_x509(std::string_view path, std::string_view output_path,
                                             std::string_view certificate_path,
                                             std::string_view certificate_password,
                                             std::optional<std::string> reason,
                                             std::optional<std::string> location,
                                             std::uint32_t sig_page, double sig_x, double sig_y,
                                             double sig_width, double sig_height);

}  // namespace quiva
