// The content toolkit's operations: parsing with QPDF, our encoder's exact format, and the list
// of text-showing operations.
#include "pdf/content/content_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quiva {
namespace {

TEST(FormatReal, ShortestPlainDecimalOfTheFloat) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {72.0f, "72"},
      {0.5f, "0.5"},
      {-0.70710677f, "-0.70710677"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {203.9f, "203.9"},
      {385.0f, "385"},
      {static_cast<float>(std::cos(90 * 0.017453292519943295)), "0.00000000000000006123234"},
      {1e20f, "100000002004087734272"},
      {0.1f, "0.1"},
      {136.0f / 255.0f, "0.53333336"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_real(c.value).value_or("<none>"), c.text);
  }
  EXPECT_FALSE(format_real(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(format_real(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(format_real(-std::numeric_limits<float>::infinity()));
}

TEST(EncodeLiteralString, EscapesBackslashUnpairedParenthesesAndCarriageReturn) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  const Case cases[] = {
      {"plain", "(plain)"},
      {"", "()"},
      {"a(b)c", "(a(b)c)"},                // a pair stays bare
      {"a)b(c", "(a\\)b\\(c)"},            // neither has a partner
      {"((x)", "(\\((x))"},                // the outer one has none
      {"back\\slash", "(back\\\\slash)"},  // a backslash doubled
      {"cr\rlf\n", "(cr\\rlf\n)"},         // only the carriage return is escaped
      {std::string("\xE8\x80\x00", 3), std::string("(\xE8\x80\x00)", 5)},  // high bytes, NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(encode_literal_string(c.bytes), c.encoded);
  }
}

TEST(EncodeContentOps, WritesOperandsThenOperatorOneOperationPerLine) {
  std::vector<ContentOp> ops;
  ops.push_back(op_plain("q"));
  ops.push_back({"gs", {name_operand("QuivaWmGs")}});
  ops.push_back({"Tf", {name_operand("/F1"), real_operand(72)}});
  ops.push_back({"Tr", {integer_operand(0)}});
  ops.push_back(op_reals("Tm", {1, 0, -0.0f, 1, 203.9f, 385}));
  ops.push_back({"Tj", {string_operand("BOZZA (1")}});
  ops.push_back({"TJ", {QPDFObjectHandle::parse("[(a) -120 (b)]")}});
  ops.push_back(op_plain("Q"));
  auto encoded = encode_content_ops(ops);
  ASSERT_TRUE(encoded) << encoded.error().message();
  EXPECT_EQ(*encoded,
            "q\n/QuivaWmGs gs\n/F1 72 Tf\n0 Tr\n1 0 -0 1 203.9 385 Tm\n(BOZZA \\(1) Tj\n"
            "[(a) -120 (b)] TJ\nQ");
}

TEST(EncodeContentOps, RefusesNumbersThatAreNotFinite) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    const std::vector<ContentOp> ops = {op_reals("cm", {1, 0, 0, 1, bad, 0})};
    auto encoded = encode_content_ops(ops);
    ASSERT_FALSE(encoded);
    EXPECT_NE(encoded.error().message().find("non-finite"), std::string::npos);
  }
  // Inside an array too.
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  array.appendItem(real_operand(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(encode_content_ops({{"TJ", {array}}}));
}

TEST(ParseContent, ReadsOperationsAndFoldsInlineImagesIntoOne) {
  const std::string bytes =
      "q 1 0 0 1 0 0 cm\nBI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI\nQ BT /F1 12 Tf (a\\(b) Tj ET";
  auto ops = parse_content_bytes(bytes);
  ASSERT_TRUE(ops) << ops.error().message();
  std::vector<std::string> names;
  for (const ContentOp& op : *ops) names.push_back(op.op);
  EXPECT_EQ(names, (std::vector<std::string>{"q", "cm", "BI", "Q", "BT", "Tf", "Tj", "ET"}));
  EXPECT_EQ((*ops)[2].operands.size(), 9u);  // four pairs and the data
  EXPECT_EQ((*ops)[6].operands[0].getStringValue(), "a(b");

  // Encoded and parsed again, the operations are the same, the image data included.
  auto encoded = encode_content_ops(*ops);
  ASSERT_TRUE(encoded) << encoded.error().message();
  EXPECT_NE(encoded->find("BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI"), std::string::npos)
      << *encoded;
  auto again = parse_content_bytes(*encoded);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), ops->size());
  EXPECT_EQ((*again)[2].operands.back().getInlineImageValue(),
            (*ops)[2].operands.back().getInlineImageValue());
  auto twice = encode_content_ops(*again);
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *encoded);
}

TEST(FindTextShowOps, ListsOperationsThatShowAtLeastOneByte) {
  auto ops =
      parse_content_bytes("BT () Tj (a) Tj [() 100] TJ [(x)] TJ (y) ' 1 2 (z) \" 1 (z) \" ET");
  ASSERT_TRUE(ops);
  EXPECT_EQ(find_text_show_ops(*ops), (std::vector<std::size_t>{2, 4, 5, 6}));
}

}  // namespace
}  // namespace quiva
