// Reading the annotation records of flatten_annotations.
#include "pdf/annotations/annotation.h"

#include <gtest/gtest.h>

#include <string>

namespace quiva {
namespace {

using nlohmann::json;

json minimal() {
  return {{"type", "rectangle"}, {"page_index", 0}, {"x", 0.1},           {"y", 0.2},
          {"width", 0.3},        {"height", 0.4},   {"color", "#ff0000"}, {"opacity", 1}};
}

TEST(ReadFlattenAnnotations, KeyedAndPositionalRecordsReadAlike) {
  json with_nulls = minimal();
  for (const char* k : {"stroke_width", "text", "font_size", "font_family", "bold", "italic",
                        "signature_data", "points", "fill", "fill_opacity", "stroke_opacity"})
    with_nulls[k] = nullptr;
  json positional = json::array({"rectangle", 0, 0.1, 0.2, 0.3, 0.4, "#ff0000", 1, nullptr, nullptr,
                                 nullptr, nullptr, false, nullptr, nullptr,
                                 json::array({json::array({0.5, 0.5}), json::array({1, 0})}),
                                 nullptr, nullptr, nullptr});
  auto read = read_flatten_annotations(json::array({minimal(), with_nulls, positional}));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  for (const FlattenAnnotation& a : *read) {
    EXPECT_EQ(a.type, "rectangle");
    EXPECT_EQ(a.x, 0.1f);
    EXPECT_EQ(a.height, 0.4f);
    EXPECT_FALSE(a.stroke_width);
    EXPECT_FALSE(a.text);
  }
  EXPECT_FALSE((*read)[0].bold);
  EXPECT_EQ((*read)[2].bold, std::optional<bool>(false));  // false is a value, absent is none
  ASSERT_TRUE((*read)[2].points);
  EXPECT_EQ((*read)[2].points->at(1), (std::array<float, 2>{1, 0}));
  EXPECT_TRUE(read_flatten_annotations(json::array())->empty());
}

TEST(ReadFlattenAnnotations, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* name;
    json value;
    std::string message;  // contained in the refusal
  };
  json no_page = minimal();
  no_page.erase("page_index");
  no_page.erase("x");
  json camel = minimal();
  camel.erase("page_index");
  camel["pageIndex"] = 0;
  json negative = minimal();
  negative["page_index"] = -1;
  json too_big = minimal();
  too_big["page_index"] = 4294967296LL;
  json fractional = minimal();
  fractional["page_index"] = 2.0;
  json short_point = minimal();
  short_point["points"] = json::array({json::array({0, 0}), json::array({1})});
  json long_point = minimal();
  long_point["points"] = json::array({json::array({0, 0, 0})});
  json bad_text = minimal();
  bad_text["text"] = 5;
  json bad_bold = minimal();
  bad_bold["bold"] = "yes";
  json positional18 = json::array();
  for (int i = 0; i < 18; ++i) positional18.push_back(nullptr);
  json positional20 = json::array();
  for (int i = 0; i < 20; ++i) positional20.push_back(nullptr);
  const Case cases[] = {
      {"not a list", json::object(), "expected a sequence"},
      {"element of another kind", json::array({5}), "expected struct FlattenAnnotation"},
      {"first missing field", json::array({no_page}), "missing field `page_index`"},
      {"camelCase key ignored", json::array({camel}), "missing field `page_index`"},
      {"negative index", json::array({negative}), "invalid value"},
      {"index too big", json::array({too_big}), "invalid value"},
      {"fractional index", json::array({fractional}), "invalid type"},
      {"short point", json::array({short_point}),
       "invalid length 1, expected an array of length 2"},
      {"long point", json::array({long_point}),
       "invalid length 3, expected fewer elements in array"},
      {"text not a string", json::array({bad_text}), "expected a string"},
      {"bold not a boolean", json::array({bad_bold}), "expected a boolean"},
      {"18 values", json::array({positional18}),
       "invalid length 18, expected struct FlattenAnnotation with 19 elements"},
      {"20 values", json::array({positional20}),
       "invalid length 20, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_flatten_annotations(c.value);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(c.message), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace quiva
