#include "core/json_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quiva {
namespace {

using nlohmann::json;

struct ReadCase {
  const char* name;
  json value;
  const char* error;  // nullptr when the value is accepted
};

template <typename T, typename Reader>
void check_cases(const std::vector<ReadCase>& cases, Reader read, std::vector<T> accepted) {
  std::size_t next = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read(c.value);
    if (c.error == nullptr) {
      ASSERT_TRUE(r.has_value()) << r.error();
      ASSERT_LT(next, accepted.size());
      EXPECT_EQ(*r, accepted[next++]);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
  EXPECT_EQ(next, accepted.size());
}

TEST(JsonRead, U32IsExact) {
  check_cases<std::uint32_t>(
      {
          {"zero", json(0), nullptr},
          {"max", json(4294967295u), nullptr},
          {"signed non-negative", json(std::int64_t{7}), nullptr},
          {"negative", json(-1), "invalid value: integer `-1`, expected u32"},
          {"one past max", json(4294967296u), "invalid value: integer `4294967296`, expected u32"},
          {"fraction", json(1.5), "invalid type: floating point `1.5`, expected u32"},
          {"integral float", json(2.0), "invalid type: floating point `2.0`, expected u32"},
          {"small fraction", json(0.001), "invalid type: floating point `0.001`, expected u32"},
          {"large float in plain notation", json(1e21),
           "invalid type: floating point `1000000000000000000000.0`, expected u32"},
          {"negative zero", json(-0.0), "invalid type: floating point `-0.0`, expected u32"},
          {"string digits", json("2"), "invalid type: string \"2\", expected u32"},
          {"null", json(nullptr), "invalid type: null, expected u32"},
          {"boolean", json(true), "invalid type: boolean `true`, expected u32"},
          {"array", json::array({1}), "invalid type: sequence, expected u32"},
          {"object", json::object(), "invalid type: map, expected u32"},
      },
      json_read::as_u32, {0u, 4294967295u, 7u});
}

TEST(JsonRead, U16RefusesWhatWouldWrap) {
  check_cases<std::uint16_t>(
      {
          {"max", json(65535), nullptr},
          {"one past max", json(65536), "invalid value: integer `65536`, expected u16"},
          {"negative", json(-90), "invalid value: integer `-90`, expected u16"},
          {"fraction", json(90.5), "invalid type: floating point `90.5`, expected u16"},
      },
      json_read::as_u16, {std::uint16_t{65535}});
}

TEST(JsonRead, SignedAndWideIntegersKeepTheirRange) {
  check_cases<std::int32_t>(
      {
          {"min", json(std::int64_t{-2147483648LL}), nullptr},
          {"max", json(2147483647), nullptr},
          {"below min", json(std::int64_t{-2147483649LL}),
           "invalid value: integer `-2147483649`, expected i32"},
          {"above max as unsigned", json(3000000000u),
           "invalid value: integer `3000000000`, expected i32"},
          {"float", json(-0.5), "invalid type: floating point `-0.5`, expected i32"},
      },
      json_read::as_i32, {std::numeric_limits<std::int32_t>::min(), 2147483647});
  check_cases<std::uint64_t>(
      {
          {"u64 max", json(std::numeric_limits<std::uint64_t>::max()), nullptr},
          {"negative", json(-3), "invalid value: integer `-3`, expected u64"},
      },
      json_read::as_u64, {std::numeric_limits<std::uint64_t>::max()});
  check_cases<std::int64_t>(
      {
          {"i64 min", json(std::numeric_limits<std::int64_t>::min()), nullptr},
          {"above i64 max", json(9223372036854775808u),
           "invalid value: integer `9223372036854775808`, expected i64"},
      },
      json_read::as_i64, {std::numeric_limits<std::int64_t>::min()});
}

TEST(JsonRead, FloatsAcceptIntegers) {
  check_cases<double>(
      {
          {"float", json(0.25), nullptr},
          {"integer", json(3), nullptr},
          {"negative integer", json(-4), nullptr},
          {"string", json("1.0"), "invalid type: string \"1.0\", expected f64"},
          {"null", json(nullptr), "invalid type: null, expected f64"},
      },
      json_read::as_f64, {0.25, 3.0, -4.0});
  check_cases<float>(
      {
          {"float", json(1.5), nullptr},
          {"integer", json(2), nullptr},
          {"f32 max", json(static_cast<double>(std::numeric_limits<float>::max())), nullptr},
      },
      json_read::as_f32, {1.5f, 2.0f, std::numeric_limits<float>::max()});
  // A finite number that f32 cannot hold is refused rather than turned into infinity; the
  // converter shows floats in plain notation.
  EXPECT_EQ(json_read::as_f32(json(-1e300)).error(),
            "invalid value: floating point `-1" + std::string(300, '0') + ".0`, expected f32");
  EXPECT_EQ(json_read::as_f32(json(true)).error(), "invalid type: boolean `true`, expected f32");
}

TEST(JsonRead, StringsAndBooleans) {
  EXPECT_EQ(json_read::as_string(json("a.pdf")).value(), "a.pdf");
  EXPECT_EQ(json_read::as_string(json(nullptr)).error(), "invalid type: null, expected a string");
  EXPECT_EQ(json_read::as_string(json(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(json_read::as_bool(json("true")).error(),
            "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(json_read::as_bool(json(1)).error(), "invalid type: integer `1`, expected a boolean");
  EXPECT_TRUE(json_read::as_bool(json(false)).has_value());
  // Quotes and control characters are escaped in the message.
  EXPECT_EQ(json_read::as_u32(json("a\"b\n")).error(),
            "invalid type: string \"a\\\"b\\n\", expected u32");
  EXPECT_EQ(json_read::missing_field("page"), "missing field `page`");
}

TEST(Args, MissingKeyNullAndWrongTypeOfRequiredKeys) {
  const json body = json::parse(R"({"path": "/tmp/a.pdf", "pageIndex": "2", "degrees": null,
                                    "extra": 1})");
  const Args args("rotate_page", body);

  auto missing = args.u32("outputPath");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().key, "outputPath");
  EXPECT_EQ(missing.error().message, "command rotate_page missing required key outputPath");
  EXPECT_EQ(format_arg_error(missing.error(), args.command()),
            "invalid args `outputPath` for command `rotate_page`: command rotate_page missing "
            "required key "
            "outputPath");

  auto wrong = args.u32("pageIndex");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(format_arg_error(wrong.error(), "rotate_page"),
            "invalid args `pageIndex` for command `rotate_page`: invalid type: string \"2\", "
            "expected u32");

  auto null_required = args.i32("degrees");
  ASSERT_FALSE(null_required);
  EXPECT_EQ(null_required.error().message, "invalid type: null, expected i32");

  EXPECT_EQ(args.string("path").value(), "/tmp/a.pdf");
}

TEST(Args, OptionalKeysTakeNoValueWhenAbsentOrNull) {
  const json body = json::parse(R"({"a": null, "b": 3, "c": "x", "d": [1, 2]})");
  const Args args("cmd", body);
  EXPECT_EQ(args.optional_u32("a").value(), std::nullopt);
  EXPECT_EQ(args.optional_u32("zz").value(), std::nullopt);
  EXPECT_EQ(args.optional_u32("b").value(), 3u);
  EXPECT_EQ(args.optional_f64("b").value(), 3.0);
  EXPECT_EQ(args.optional_string("c").value(), "x");
  EXPECT_EQ(args.optional_boolean("a").value(), std::nullopt);
  EXPECT_EQ(args.optional_u32_list("d").value(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(args.optional_value("a").value(), nullptr);
  EXPECT_EQ(args.optional_value("zz").value(), nullptr);
  // The value in the argument object itself, not a copy.
  EXPECT_EQ(args.optional_value("d").value(), &body["d"]);
  // A present value of the wrong type is an error, not an absent one.
  auto wrong = args.optional_u32("c");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().key, "c");
  EXPECT_EQ(wrong.error().message, "invalid type: string \"x\", expected u32");
}

TEST(Args, ListsCheckEveryElement) {
  const json body = json::parse(R"({"pages": [0, 3, -1], "paths": ["a", 2], "one": "a",
                                    "ok": ["a", "b"], "empty": []})");
  const Args args("merge_pdfs", body);
  EXPECT_EQ(args.u32_list("pages").error().message, "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(args.string_list("paths").error().message,
            "invalid type: integer `2`, expected a string");
  EXPECT_EQ(args.string_list("one").error().message,
            "invalid type: string \"a\", expected a sequence");
  EXPECT_EQ(args.string_list("ok").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(args.u32_list("empty").value().empty());
  EXPECT_EQ(args.u32_list("absent").error().message,
            "command merge_pdfs missing required key absent");
}

TEST(Args, RawValuesAndNonObjectArguments) {
  const json body = json::parse(R"({"options": {"scale": 2}, "n": null})");
  const Args args("render_page", body);
  EXPECT_EQ(*args.value("options").value(), json::parse(R"({"scale": 2})"));
  EXPECT_EQ(args.value("options").value(), &body["options"]) << "handed out, not copied";
  EXPECT_TRUE(args.value("n").value()->is_null());
  EXPECT_EQ(args.value("x").error().message, "command render_page missing required key x");

  const json not_object = json::array({1, 2});
  const Args odd("open_pdf", not_object);
  EXPECT_EQ(odd.string("path").error().message, "command open_pdf missing required key path");
}

}  // namespace
}  // namespace quiva
