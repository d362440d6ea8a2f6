// BER as CMS signers write it. NSS (and so poppler's pdfsig, and the programs built on NSS)
// encodes SignedData with indefinite lengths; the DER reader refuses those, so a blob is first
// measured and rewritten here with definite, minimal lengths. Elements that are already DER keep
// their bytes, so certificates and signed attributes are unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/der.h"

namespace quiva::ber {

// The total length of the element at the start of `data`, definite or indefinite (the
// end-of-contents octets included); nothing when it cannot be measured inside `data`.
std::optional<std::uint64_t> element_length(std::string_view data);

// The single element that fills `data`, rewritten with definite minimal lengths (DER length
// rules; constructed string types are kept as they are). `what` leads the description.
der::Parsed<std::string> to_der(std::string_view data, std::string_view what);

}  // namespace quiva::ber
