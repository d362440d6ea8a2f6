#include "core/json_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace quiva {

namespace {

using nlohmann::json;

// A float as the converter shows it: the shortest text that reads back to the same value, in
// plain (not exponent) notation, with ".0" for integral values.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The shortest digits that read back to the same value, then laid out without an exponent
  // (zeros fill the places the digits do not reach).
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return "?";
  const std::string sci(buf, end);  // "-1.2345e+02"
  const auto e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string sign;
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The value is 0.digits * 10^(exponent + 1).
  const int point = exponent + 1;
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return sign + text;
}

// A text quoted and escaped the way the converter shows it.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// How a value is named in "invalid type" and "invalid value" messages.
std::string unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quoted(v.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      return "discarded value";
  }
  return "value";
}

tl::unexpected<std::string> invalid_type(const json& v, std::string_view expected) {
  return tl::unexpected("invalid type: " + unexpected(v) + ", expected " + std::string(expected));
}

tl::unexpected<std::string> invalid_value(const json& v, std::string_view expected) {
  return tl::unexpected("invalid value: " + unexpected(v) + ", expected " + std::string(expected));
}

// Reads an integer of type T exactly from an integer JSON value.
template <typename T>
[[nodiscard]] tl::expected<T, std::string> as_integer(const json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return invalid_value(v, expected);
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0) return invalid_value(v, expected);
      if (static_cast<std::uint64_t>(i) >
          static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(v, expected);
      }
    } else {
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(v, expected);
      }
    }
    return static_cast<T>(i);
  }
  return invalid_type(v, expected);
}

}  // namespace

namespace json_read {

[[nodiscard]] tl::expected<std::string, std::string> as_string(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

[[nodiscard]] tl::expected<bool, std::string> as_bool(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

[[nodiscard]] tl::expected<std::uint16_t, std::string> as_u16(const json& v) {
  return as_integer<std::uint16_t>(v, "u16");
}
[[nodiscard]] tl::expected<std::uint32_t, std::string> as_u32(const json& v) {
  return as_integer<std::uint32_t>(v, "u32");
}
[[nodiscard]] tl::expected<std::int32_t, std::string> as_i32(const json& v) {
  return as_integer<std::int32_t>(v, "i32");
}
[[nodiscard]] tl::expected<std::uint64_t, std::string> as_u64(const json& v) {
  return as_integer<std::uint64_t>(v, "u64");
}
[[nodiscard]] tl::expected<std::int64_t, std::string> as_i64(const json& v) {
  return as_integer<std::int64_t>(v, "i64");
}

[[nodiscard]] tl::expected<double, std::string> as_f64(const json& v) {
  if (v.is_number_float()) return v.get<double>();
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  return invalid_type(v, "f64");
}

[[nodiscard]] tl::expected<float, std::string> as_f32(const json& v) {
  auto d = as_f64(v);
  if (!d) return invalid_type(v, "f32");
  // A finite number beyond the range of f32 would become infinity: refuse it.
  if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return invalid_value(v, "f32");
  }
  return static_cast<float>(*d);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string wrong_type(const json& v, std::string_view expected) {
  return invalid_type(v, expected).value();
}

std::string wrong_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

}  // namespace json_read

namespace {

template <typename T>
using Reader = tl::expected<T, std::string> (*)(const json&);

template <typename T>
[[nodiscard]] tl::expected<std::vector<T>, std::string> read_list(const json& v,
                                                                  Reader<T> element) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = element(item);
    if (!r) return tl::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

Args::Args(std::string command, const nlohmann::json& args)
    : command_(std::move(command)), args_(args) {}

namespace {

const json* lookup(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end()) return nullptr;
  return &*it;
}

ArgError missing_key(const std::string& command, std::string_view key) {
  return ArgError{std::string(key),
                  "command " + command + " missing required key " + std::string(key)};
}

template <typename T, typename F>
[[nodiscard]] ArgResult<T> required(const std::string& command, const json& args,
                                    std::string_view key, F read) {
  const json* v = lookup(args, key);
  if (v == nullptr) return tl::unexpected(missing_key(command, key));
  auto r = read(*v);
  if (!r) return tl::unexpected(ArgError{std::string(key), r.error()});
  return std::move(*r);
}

template <typename T, typename F>
[[nodiscard]] ArgResult<std::optional<T>> optional(const json& args, std::string_view key, F read) {
  const json* v = lookup(args, key);
  if (v == nullptr || v->is_null()) return std::optional<T>();
  auto r = read(*v);
  if (!r) return tl::unexpected(ArgError{std::string(key), r.error()});
  return std::optional<T>(std::move(*r));
}

auto string_list_reader = [](const json& v) {
  return read_list<std::string>(v, &json_read::as_string);
};
auto u32_list_reader = [](const json& v) {
  return read_list<std::uint32_t>(v, &json_read::as_u32);
};

}  // namespace

[[nodiscard]] ArgResult<std::string> Args::string(std::string_view key) const {
  return required<std::string>(command_, args_, key, json_read::as_string);
}
[[nodiscard]] ArgResult<std::optional<std::string>> Args::optional_string(
    std::string_view key) const {
  return optional<std::string>(args_, key, json_read::as_string);
}
[[nodiscard]] ArgResult<bool> Args::boolean(std::string_view key) const {
  return required<bool>(command_, args_, key, json_read::as_bool);
}
[[nodiscard]] ArgResult<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  return optional<bool>(args_, key, json_read::as_bool);
}
[[nodiscard]] ArgResult<std::uint16_t> Args::u16(std::string_view key) const {
  return required<std::uint16_t>(command_, args_, key, json_read::as_u16);
}
[[nodiscard]] ArgResult<std::uint32_t> Args::u32(std::string_view key) const {
  return required<std::uint32_t>(command_, args_, key, json_read::as_u32);
}
[[nodiscard]] ArgResult<std::optional<std::uint32_t>> Args::optional_u32(
    std::string_view key) const {
  return optional<std::uint32_t>(args_, key, json_read::as_u32);
}
[[nodiscard]] ArgResult<std::int32_t> Args::i32(std::string_view key) const {
  return required<std::int32_t>(command_, args_, key, json_read::as_i32);
}
[[nodiscard]] ArgResult<std::optional<std::int32_t>> Args::optional_i32(
    std::string_view key) const {
  return optional<std::int32_t>(args_, key, json_read::as_i32);
}
[[nodiscard]] ArgResult<std::uint64_t> Args::u64(std::string_view key) const {
  return required<std::uint64_t>(command_, args_, key, json_read::as_u64);
}
[[nodiscard]] ArgResult<std::int64_t> Args::i64(std::string_view key) const {
  return required<std::int64_t>(command_, args_, key, json_read::as_i64);
}
[[nodiscard]] ArgResult<double> Args::f64(std::string_view key) const {
  return required<double>(command_, args_, key, json_read::as_f64);
}
[[nodiscard]] ArgResult<std::optional<double>> Args::optional_f64(std::string_view key) const {
  return optional<double>(args_, key, json_read::as_f64);
}
[[nodiscard]] ArgResult<float> Args::f32(std::string_view key) const {
  return required<float>(command_, args_, key, json_read::as_f32);
}
[[nodiscard]] ArgResult<std::optional<float>> Args::optional_f32(std::string_view key) const {
  return optional<float>(args_, key, json_read::as_f32);
}
[[nodiscard]] ArgResult<std::vector<std::string>> Args::string_list(std::string_view key) const {
  return required<std::vector<std::string>>(command_, args_, key, string_list_reader);
}
[[nodiscard]] ArgResult<std::vector<std::uint32_t>> Args::u32_list(std::string_view key) const {
  return required<std::vector<std::uint32_t>>(command_, args_, key, u32_list_reader);
}
[[nodiscard]] ArgResult<std::optional<std::vector<std::uint32_t>>> Args::optional_u32_list(
    std::string_view key) const {
  return optional<std::vector<std::uint32_t>>(args_, key, u32_list_reader);
}

[[nodiscard]] ArgResult<const nlohmann::json*> Args::value(std::string_view key) const {
  const json* v = lookup(args_, key);
  if (v == nullptr) return tl::unexpected(missing_key(command_, key));
  return v;
}

[[nodiscard]] ArgResult<const nlohmann::json*> Args::optional_value(std::string_view key) const {
  const json* v = lookup(args_, key);
  if (v == nullptr || v->is_null()) return static_cast<const json*>(nullptr);
  return v;
}

std::string format_arg_error(const ArgError& error, std::string_view command) {
  return "invalid args `" + error.key + "` for command `" + std::string(command) +
         "`: " + error.message;
}

}  // namespace quiva
