// Strict readers for the JSON argument object of a command.
//
// Every reader looks one key up. A required reader fails when the key is absent with
// "command <cmd> missing required key <key>"; a value of the wrong type or range fails with a
// converter message such as `invalid type: string "2", expected u32` (a null value of a required
// key is such a value: `invalid type: null, expected u32`). Optional readers give std::nullopt
// for an absent key or a null value. Integers are read exactly: negative, fractional and
// out-of-range numbers are refused, never wrapped or truncated. A JSON integer is accepted where
// a float is expected; an f32 refuses a finite number outside its range.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace quiva {

struct ArgError {
  std::string key;
  std::string message;  // the description after "invalid args `key` for command `cmd`: "
};

template <typename T>
using ArgResult = tl::expected<T, ArgError>;

class Args {
 public:
  // The reader keeps a reference to args: it must outlive the reader.
  Args(std::string command, const nlohmann::json& args);
  Args(std::string command, nlohmann::json&& args) = delete;

  const std::string& command() const { return command_; }

  [[nodiscard]] ArgResult<std::string> string(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::string>> optional_string(std::string_view key) const;
  [[nodiscard]] ArgResult<bool> boolean(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<bool>> optional_boolean(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint16_t> u16(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint32_t> u32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::int32_t> i32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::int32_t>> optional_i32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::uint64_t> u64(std::string_view key) const;
  [[nodiscard]] ArgResult<std::int64_t> i64(std::string_view key) const;
  [[nodiscard]] ArgResult<double> f64(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<double>> optional_f64(std::string_view key) const;
  [[nodiscard]] ArgResult<float> f32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<float>> optional_f32(std::string_view key) const;
  [[nodiscard]] ArgResult<std::vector<std::string>> string_list(std::string_view key) const;
  [[nodiscard]] ArgResult<std::vector<std::uint32_t>> u32_list(std::string_view key) const;
  [[nodiscard]] ArgResult<std::optional<std::vector<std::uint32_t>>> optional_u32_list(
      std::string_view key) const;
  // The raw value of a required key, for structured records that the command reads itself
  // with the value readers below. The value is not copied: the pointer (never null) is into the
  // argument object and valid while that lives.
  [[nodiscard]] ArgResult<const nlohmann::json*> value(std::string_view key) const;
  // As value; nullptr for an absent key or a null value.
  [[nodiscard]] ArgResult<const nlohmann::json*> optional_value(std::string_view key) const;

 private:
  std::string command_;
  const nlohmann::json& args_;
};

// Value readers for structured records: they give the converter message alone (no key).
namespace json_read {
[[nodiscard]] tl::expected<std::string, std::string> as_string(const nlohmann::json& v);
[[nodiscard]] tl::expected<bool, std::string> as_bool(const nlohmann::json& v);
[[nodiscard]] tl::expected<std::uint16_t, std::string> as_u16(const nlohmann::json& v);
[[nodiscard]] tl::expected<std::uint32_t, std::string> as_u32(const nlohmann::json& v);
[[nodiscard]] tl::expected<std::int32_t, std::string> as_i32(const nlohmann::json& v);
[[nodiscard]] tl::expected<std::uint64_t, std::string> as_u64(const nlohmann::json& v);
[[nodiscard]] tl::expected<std::int64_t, std::string> as_i64(const nlohmann::json& v);
[[nodiscard]] tl::expected<double, std::string> as_f64(const nlohmann::json& v);
[[nodiscard]] tl::expected<float, std::string> as_f32(const nlohmann::json& v);
// "missing field `name`" for a record without a required field.
std::string missing_field(std::string_view name);
// "invalid type: <the value>, expected <expected>" for a record field of the wrong type.
std::string wrong_type(const nlohmann::json& v, std::string_view expected);
// "invalid length <n>, expected <expected>" for a record array of the wrong size.
std::string wrong_length(std::size_t n, std::string_view expected);

// Reads a record given either as an object, its fields by name (the first `required` of `keys`
// must be there; other names are ignored), or as an array of `min_length` to keys.size() values
// in field order. `set_field(record, i, value)` sets field i and gives the converter's refusal.
// `name` is the record's name in refusals ("struct <name>").
template <typename Record, typename SetField>
tl::expected<Record, std::string> read_record(const nlohmann::json& v,
                                              std::span<const std::string_view> keys,
                                              std::size_t required, std::size_t min_length,
                                              std::string_view name, SetField set_field) {
  using Refusal = tl::unexpected<std::string>;
  const std::string record = "struct " + std::string(name);
  Record out{};
  if (v.is_object()) {
    std::vector<bool> seen(keys.size(), false);
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (it.key() != keys[i]) continue;
        if (auto r = set_field(out, i, it.value()); !r) return Refusal(r.error());
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < required; ++i)
      if (!seen[i]) return Refusal(missing_field(keys[i]));
    return out;
  }
  if (v.is_array()) {
    if (v.size() < min_length)
      return Refusal(
          wrong_length(v.size(), record + " with " + std::to_string(keys.size()) + " elements"));
    if (v.size() > keys.size()) return Refusal(wrong_length(v.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < v.size(); ++i)
      if (auto r = set_field(out, i, v[i]); !r) return Refusal(r.error());
    return out;
  }
  return Refusal(wrong_type(v, record));
}
}  // namespace json_read

// "invalid args `key` for command `cmd`: message"
std::string format_arg_error(const ArgError& error, std::string_view command);

}  // namespace quiva
