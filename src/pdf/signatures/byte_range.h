// Raw-byte routines of PDF signatures, without parsing the PDF: the scan for /ByteRange arrays
// (the one definition, for signing and verifying, of what counts as one), the /SubFilter that
// belongs to an array, the coverage of an array, the CMS blob in its gap, and the signed bytes.
// Messages are Italian texts for the verification record's detail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quiva {

using ByteRange = std::array<std::int64_t, 4>;

struct ByteRangeLocation {
  std::uint64_t offset = 0;  // of the "/" of "/ByteRange"
  ByteRange byte_range{};
};

struct ByteRangeCoverage {
  bool covers_whole_document = false;
  std::uint64_t covered_bytes = 0;
  std::uint64_t file_size = 0;
  std::uint64_t unsigned_leading_bytes = 0;
  std::uint64_t unsigned_trailing_bytes = 0;
  std::uint64_t gap_start = 0;
  std::uint64_t gap_end = 0;
  bool operator==(const ByteRangeCoverage&) const = default;
};

// Every "/ByteRange" keyword followed (after PDF white space) by an array of exactly four
// signed 64-bit integers, in file order. Never fails.
std::vector<ByteRangeLocation> find_byte_ranges(std::string_view bytes);

// The /SubFilter name (without "/") written in the 4096 bytes before `offset` and after the
// last "endobj" there; nothing when absent or not a name.
std::optional<std::string> find_sub_filter_before(std::string_view bytes, std::uint64_t offset);

// The /SubFilter name (without "/") of the dictionary that holds the /ByteRange keyword at
// `offset`, wherever it stands in that dictionary: the object around the keyword is walked with
// its strings, hexadecimal strings, comments and nested dictionaries stepped over. Nothing when
// absent or not a name. Signers write /SubFilter more than 4096 bytes before the array (pdfsig,
// with /Contents in between) or after it (MuPDF), where find_sub_filter_before does not look.
std::optional<std::string> find_sub_filter_in_dictionary(std::string_view bytes,
                                                         std::uint64_t offset);

// A signature dictionary (/Type /Sig or /DocTimeStamp, or a /SubFilter of a signature format)
// in an object that holds no /ByteRange array find_byte_ranges accepts: missing, null, or of
// another shape. Such a signature cannot be verified, but it is there.
struct UnrangedSignature {
  std::uint64_t offset = 0;               // just after the key that marks the dictionary
  std::optional<std::string> field_name;  // /T of the field whose /V it is, as UTF-8
  std::optional<std::string> contents;    // the DER in its /Contents, when it reads as one
};
std::vector<UnrangedSignature> find_unranged_signatures(std::string_view bytes);

tl::expected<ByteRangeCoverage, std::string> check_byte_range_coverage(const ByteRange& range,
                                                                       std::uint64_t file_size);

// The DER blob in the gap (a hexadecimal string), cut to its DER length.
tl::expected<std::string, std::string> extract_signature_contents(std::string_view bytes,
                                                                  const ByteRange& range);

// The total length of the DER element at the start of `data`.
std::optional<std::uint64_t> der_total_length(std::string_view data);

// The two covered ranges, one after the other.
tl::expected<std::string, std::string> collect_signed_bytes(std::string_view bytes,
                                                            const ByteRange& range);

}  // namespace quiva
