#include "core/json_message.h"

#include <set>
#include <vector>

namespace quiva {

nlohmann::json parse_json_message(std::string_view text) {
  using json = nlohmann::json;
  struct Open {
    std::set<std::string> keys;
    std::optional<std::string> repeated;
  };
  std::vector<Open> open;
  const json::parser_callback_t note = [&open](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case json::parse_event_t::key:
        if (!open.empty() && parsed.is_string()) {
          const auto& key = parsed.get_ref<const std::string&>();
          Open& object = open.back();
          if ((!object.keys.insert(key).second || key == kRepeatedKeyMarker) && !object.repeated)
            object.repeated = key;
        }
        break;
      case json::parse_event_t::object_end:
        if (!open.empty()) {
          if (open.back().repeated && parsed.is_object())
            parsed[std::string(kRepeatedKeyMarker)] = *open.back().repeated;
          open.pop_back();
        }
        break;
      default:
        break;
    }
    return true;
  };
  return json::parse(text.begin(), text.end(), note, false);
}

std::optional<std::string> repeated_key(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(std::string(kRepeatedKeyMarker));
  if (it == value.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return std::string(kRepeatedKeyMarker);
}

}  // namespace quiva
