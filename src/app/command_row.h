// One row of the command table: a command's name, kind and argument keys, and the typed body
// it calls.
//
//   row<&rotate_page>("rotate_page", Async, "path", "pageIndex", "degrees", "outputPath")
//
// The row reads one argument per key, in key order, with the reader of the matching body
// parameter's type, and stops at the first refusal (reject_args). Then it calls the body and
// answers its outcome (answer()). A body may take an AppContext& first; that parameter has no
// key. A row whose key count differs from the body's argument count, or whose name or a key is
// empty, or whose keys repeat, does not compile.
//
// Readers: ArgReader<T> for the decayed parameter type T. This header gives one for every
// reader of Args; a record type gets its own by specialising ArgReader (see
// app/record_readers.h) before the row that uses it.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/command.h"
#include "core/json_args.h"

namespace quiva {

// ArgReader<T>::read(const Args&, std::string_view key) gives ArgResult<V>, where V is what the
// body's parameter of type T is initialised from (V is T itself, or e.g. std::string for
// std::string_view: the value lives until the body returns).
template <typename T>
struct ArgReader;

// A reader that is a member function of Args.
template <auto Member>
struct ArgsMemberReader {
  static auto read(const Args& args, std::string_view key) { return (args.*Member)(key); }
};

template <>
struct ArgReader<std::string> : ArgsMemberReader<&Args::string> {};
template <>
struct ArgReader<std::string_view> : ArgsMemberReader<&Args::string> {};
template <>
struct ArgReader<std::optional<std::string>> : ArgsMemberReader<&Args::optional_string> {};
template <>
struct ArgReader<bool> : ArgsMemberReader<&Args::boolean> {};
template <>
struct ArgReader<std::optional<bool>> : ArgsMemberReader<&Args::optional_boolean> {};
template <>
struct ArgReader<std::uint16_t> : ArgsMemberReader<&Args::u16> {};
template <>
struct ArgReader<std::uint32_t> : ArgsMemberReader<&Args::u32> {};
template <>
struct ArgReader<std::optional<std::uint32_t>> : ArgsMemberReader<&Args::optional_u32> {};
template <>
struct ArgReader<std::int32_t> : ArgsMemberReader<&Args::i32> {};
template <>
struct ArgReader<std::optional<std::int32_t>> : ArgsMemberReader<&Args::optional_i32> {};
template <>
struct ArgReader<std::uint64_t> : ArgsMemberReader<&Args::u64> {};
template <>
struct ArgReader<std::int64_t> : ArgsMemberReader<&Args::i64> {};
template <>
struct ArgReader<double> : ArgsMemberReader<&Args::f64> {};
template <>
struct ArgReader<std::optional<double>> : ArgsMemberReader<&Args::optional_f64> {};
template <>
struct ArgReader<float> : ArgsMemberReader<&Args::f32> {};
template <>
struct ArgReader<std::optional<float>> : ArgsMemberReader<&Args::optional_f32> {};
template <>
struct ArgReader<std::vector<std::string>> : ArgsMemberReader<&Args::string_list> {};
template <>
struct ArgReader<std::vector<std::uint32_t>> : ArgsMemberReader<&Args::u32_list> {};
template <>
struct ArgReader<std::optional<std::vector<std::uint32_t>>>
    : ArgsMemberReader<&Args::optional_u32_list> {};
// The raw value, for a body that reads a structured record itself. The reader hands out the
// value in the argument object: a `const nlohmann::json&` parameter binds to it without a copy
// (a parameter by value copies it). `const nlohmann::json*` is the optional form: nullptr for an
// absent key or a null value.
template <>
struct ArgReader<nlohmann::json> {
  static ArgResult<std::reference_wrapper<const nlohmann::json>> read(const Args& args,
                                                                      std::string_view key) {
    auto value = args.value(key);
    if (!value) return tl::unexpected(std::move(value.error()));
    return std::cref(**value);
  }
};
template <>
struct ArgReader<const nlohmann::json*> : ArgsMemberReader<&Args::optional_value> {};
// An optional value taken by value: a copy, made only for a body that asks for one.
template <>
struct ArgReader<std::optional<nlohmann::json>> {
  static ArgResult<std::optional<nlohmann::json>> read(const Args& args, std::string_view key) {
    auto value = args.optional_value(key);
    if (!value) return tl::unexpected(std::move(value.error()));
    if (*value == nullptr) return std::optional<nlohmann::json>();
    return std::optional<nlohmann::json>(**value);
  }
};

namespace command_row {

template <typename P>
using Reader = ArgReader<std::remove_cvref_t<P>>;

// The value a parameter of type P is read into.
template <typename P>
using ReadValue =
    typename decltype(Reader<P>::read(std::declval<const Args&>(), std::string_view()))::value_type;

template <typename P>
concept Readable = requires(const Args& args, std::string_view key) {
  { *Reader<P>::read(args, key) } -> std::convertible_to<P>;
};

template <typename... P>
struct Params {
  static constexpr std::size_t count = sizeof...(P);
};

// The parameters of a body, without a leading AppContext&.
template <typename F>
struct BodyTraits;

template <typename R, typename... P>
struct BodyTraits<R (*)(P...)> {
  static constexpr bool takes_context = false;
  using Args = Params<P...>;
};

template <typename R, typename... P>
struct BodyTraits<R (*)(AppContext&, P...)> {
  static constexpr bool takes_context = true;
  using Args = Params<P...>;
};

template <typename R, typename... P>
struct BodyTraits<R (*)(P...) noexcept> : BodyTraits<R (*)(P...)> {};

template <typename R, typename... P>
struct BodyTraits<R (*)(AppContext&, P...) noexcept> : BodyTraits<R (*)(AppContext&, P...)> {};

// Reads one argument into `slot`; on a refusal keeps it in `refused` and returns false.
template <typename P>
bool read_one(const Args& args, std::string_view key, std::optional<ReadValue<P>>& slot,
              std::optional<ArgError>& refused) {
  auto value = Reader<P>::read(args, key);
  if (!value) {
    refused = std::move(value.error());
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

template <auto Body, typename ArgParams>
struct Call;

template <auto Body, typename... P>
struct Call<Body, Params<P...>> {
  static_assert((Readable<P> && ...),
                "a parameter of this body has no ArgReader: write one for its type, or an "
                "adapter body whose parameters have readers");

  template <std::size_t... I>
  static Answer run(AppContext& context, const Args& args,
                    [[maybe_unused]] CommandKeys keys,  // unused by bodies without arguments
                    std::index_sequence<I...>) {
    std::tuple<std::optional<ReadValue<P>>...> values;
    std::optional<ArgError> refused;
    // && stops at the first refusal: later keys are not read.
    const bool all_read = (read_one<P>(args, keys[I], std::get<I>(values), refused) && ...);
    if (!all_read) return reject_args(args, *refused);
    if constexpr (BodyTraits<decltype(Body)>::takes_context) {
      return answer(Body(context, std::move(*std::get<I>(values))...));
    } else {
      return answer(Body(std::move(*std::get<I>(values))...));
    }
  }

  static Answer handle(AppContext& context, const Args& args, CommandKeys keys) {
    return run(context, args, keys, std::index_sequence_for<P...>{});
  }
};

}  // namespace command_row

// A row of the table. `keys` are string literals, one per body argument, in the body's
// parameter order; they name the JSON keys of the call.
template <auto Body, std::size_t... N>
consteval Command row(std::string_view name, CommandKind kind, const char (&... keys)[N]) {
  using Traits = command_row::BodyTraits<decltype(Body)>;
  static_assert(sizeof...(N) == Traits::Args::count,
                "the row needs one key per body parameter (a leading AppContext& has none)");
  static_assert(sizeof...(N) <= kMaxCommandKeys, "too many keys: raise kMaxCommandKeys");
  static_assert(((N > 1) && ...), "an argument key is empty");
  // A throw here is not a constant expression: the row does not compile.
  if (name.empty()) throw "a command name is empty";
  Command command{
      name, kind, &command_row::Call<Body, typename Traits::Args>::handle, {}, sizeof...(N)};
  std::size_t i = 0;
  ((command.key_storage[i++] = std::string_view(keys, N - 1)), ...);
  for (std::size_t a = 0; a < command.key_count; ++a) {
    for (std::size_t b = a + 1; b < command.key_count; ++b) {
      if (command.key_storage[a] == command.key_storage[b]) throw "a key appears twice in a row";
    }
  }
  return command;
}

// Whether no two commands of `table` share a name, for a static_assert on a table.
template <std::size_t Size>
constexpr bool names_are_unique(const std::array<Command, Size>& table) {
  for (std::size_t a = 0; a < Size; ++a) {
    for (std::size_t b = a + 1; b < Size; ++b) {
      if (table[a].name == table[b].name) return false;
    }
  }
  return true;
}

}  // namespace quiva
