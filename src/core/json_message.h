// Reading a message's JSON text so that an object which names a key twice can still be told
// apart after parsing. The parsed value keeps the last of the repeated values, as JSON readers
// do, and the object carries the repeated name under kRepeatedKeyMarker; a record reader that
// refuses repeated keys asks repeated_key(). Every other reader looks its own keys up and never
// sees the marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quiva {

// A key no reader asks for: it starts with a NUL character. A message that uses this key itself
// has its object marked as repeating it.
inline constexpr std::string_view kRepeatedKeyMarker{"\0repeated-key", 13};

// The value of `text`, or a discarded value (is_discarded()) when it is not valid JSON. Check
// the nesting first (json_nesting_within).
nlohmann::json parse_json_message(std::string_view text);

// The first key that the object named twice, when `value` is an object parse_json_message
// marked.
std::optional<std::string> repeated_key(const nlohmann::json& value);

}  // namespace quiva
