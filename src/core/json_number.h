// How a 32-bit float becomes a JSON number in a reply.
#pragma once

namespace quiva {

// The double whose shortest decimal text is the float's own shortest text (595.2756, not
// 595.2755737304688), so the JSON writer prints it that way. NaN and infinities pass through
// unchanged; the JSON writer prints them as null.
[[nodiscard]] double json_float(float value);

}  // namespace quiva
