// The room a PDF signature reserves before it exists: the size of the /Contents string, the
// /ByteRange array rewritten in place once the offsets are known, and the CMS written into the
// reserved hexadecimal digits. None of these changes the length of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/cms_error.h"
#include "crypto/identity.h"
#include "pdf/signatures/byte_range.h"

namespace quiva {

// The /ByteRange values written before the offsets are known (34 characters of room).
inline constexpr ByteRange kByteRangePlaceholder = {0, 2000000000, 2000000000, 2000000000};

// The reserve R in bytes: the trial CMS's length L, plus L/2, rounded up to a multiple of 512.
CmsResult<std::size_t> estimate_cms_reserve(const SigningIdentity& identity);

// The reserve for a trial CMS of `trial_length` bytes.
std::size_t reserve_for_trial_length(std::size_t trial_length);

// Overwrites the array that follows the "/ByteRange" keyword at or after `start` with the four
// values, padded with spaces to the array's width. The error is an Italian message; a refused
// patch changes no byte.
tl::expected<void, std::string> patch_byte_range(std::string& bytes, std::uint64_t start,
                                                 const ByteRange& values);

// Writes `der` as lowercase hexadecimal, padded with "0" to 2 * reserve digits, over the digits
// after the "<" at `open_bracket`. The caller has checked that der.size() <= reserve.
void write_signature_hex(std::string& bytes, std::uint64_t open_bracket, std::string_view der,
                         std::size_t reserve);

}  // namespace quiva
