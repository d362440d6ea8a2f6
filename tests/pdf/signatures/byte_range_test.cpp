#include "pdf/signatures/byte_range.h"

#include <gtest/gtest.h>

namespace quiva {
namespace {

TEST(FindByteRanges, ReadsOnlyArraysOfFourIntegers) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ByteRange> expected;
  };
  const Case cases[] = {
      {"inline", "x/ByteRange [0 10 20 30]", {{0, 10, 20, 30}}},
      {"no space", "/ByteRange[0 1 2 3]", {{0, 1, 2, 3}}},
      {"signs", "/ByteRange [+0 +10 -20 30]", {{0, 10, -20, 30}}},
      {"sign starts a number", "/ByteRange [0 10-20 30]", {{0, 10, -20, 30}}},
      {"placeholder",
       "/ByteRange [0 2000000000 2000000000 2000000000]",
       {{0, 2000000000, 2000000000, 2000000000}}},
      {"reference", "/ByteRange 12 0 R", {}},
      {"three", "/ByteRange [0 1 2]", {}},
      {"five", "/ByteRange [0 1 2 3 4]", {}},
      {"fraction", "/ByteRange [0 1.5 2 3]", {}},
      {"unclosed", "/ByteRange [0 1 2 3", {}},
      {"overflow", "/ByteRange [0 1 2 99999999999999999999]", {}},
      {"two", "/ByteRange [0 1 2 3] /ByteRange [4 5 6 7]", {{0, 1, 2, 3}, {4, 5, 6, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ByteRange> got;
    for (const auto& loc : find_byte_ranges(c.bytes)) got.push_back(loc.byte_range);
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(find_byte_ranges("x/ByteRange [0 10 20 30]")[0].offset, 1u);
}

TEST(FindSubFilterBefore, TakesTheNameOfTheSameObject) {
  const std::string same = "<< /SubFilter/adbe.pkcs7.detached /ByteRange [0 1 2 3]";
  EXPECT_EQ(find_sub_filter_before(same, same.find("/ByteRange")), "adbe.pkcs7.detached");
  const std::string earlier = "<< /SubFilter /a >> endobj 2 0 obj << /ByteRange [0 1 2 3]";
  EXPECT_EQ(find_sub_filter_before(earlier, earlier.find("/ByteRange")), std::nullopt);
  const std::string far = "/SubFilter /a " + std::string(5000, ' ') + "/ByteRange [0 1 2 3]";
  EXPECT_EQ(find_sub_filter_before(far, far.find("/ByteRange")), std::nullopt);
  const std::string ref = "/SubFilter 5 0 R /ByteRange [0 1 2 3]";
  EXPECT_EQ(find_sub_filter_before(ref, ref.find("/ByteRange")), std::nullopt);
}

TEST(ByteRangeCoverage, RefusesOddArraysWithTheirMessages) {
  struct Case {
    ByteRange range;
    std::uint64_t size;
    const char* message;
  };
  const Case cases[] = {
      {{0, 10, -20, 30}, 100, "Array /ByteRange con valori negativi"},
      {{1, INT64_MAX, 1, 1}, 100, "Array /ByteRange in overflow"},
      {{0, 10, 5, 10}, 100, "Le due parti del /ByteRange si sovrappongono"},
      {{0, 10, 20, 90}, 100, "Il /ByteRange dichiara 110 byte ma il file ne contiene 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto cov = check_byte_range_coverage(c.range, c.size);
    ASSERT_FALSE(cov);
    EXPECT_EQ(cov.error(), c.message);
  }
  auto appended = check_byte_range_coverage({0, 10, 20, 30}, 60);
  ASSERT_TRUE(appended);
  EXPECT_FALSE(appended->covers_whole_document);
  EXPECT_EQ(appended->unsigned_trailing_bytes, 10u);
  EXPECT_EQ(appended->covered_bytes, 40u);
  EXPECT_EQ(appended->gap_start, 10u);
  EXPECT_EQ(appended->gap_end, 20u);
}

TEST(ExtractSignatureContents, ChecksTheGapAndTrimsToTheDerLength) {
  const auto file_with_gap = [](const std::string& gap) { return "0123456789" + gap + "abcde"; };
  const auto range_for = [](const std::string& gap) {
    return ByteRange{0, 10, 10 + static_cast<std::int64_t>(gap.size()), 5};
  };
  struct Case {
    const char* name;
    std::string gap;
    const char* message;  // null: success
  };
  const Case cases[] = {
      {"empty gap", "", "Il /ByteRange non lascia spazio per il blob /Contents"},
      {"empty contents", "<>", "Il blob /Contents non è una struttura DER PKCS#7"},
      {"not a string", "(ab)",
       "La finestra esclusa dal /ByteRange non contiene una stringa esadecimale /Contents"},
      {"not hex", "<30zz>", "Il blob /Contents contiene caratteri non esadecimali"},
      {"indefinite", "<308>", "Lunghezza DER del blob PKCS#7 illeggibile"},
      {"truncated", "<30820100" + std::string(200, 'a') + ">", "Il blob PKCS#7 è troncato"},
      {"padded", "<30820100" + std::string(512, 'A') + "\n" + std::string(6000, '0') + ">",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = file_with_gap(c.gap);
    auto blob = extract_signature_contents(file, range_for(c.gap));
    if (c.message) {
      ASSERT_FALSE(blob);
      EXPECT_EQ(blob.error(), c.message);
    } else {
      ASSERT_TRUE(blob) << blob.error();
      EXPECT_EQ(blob->size(), 260u);
    }
  }
  auto signed_bytes = collect_signed_bytes(file_with_gap("<>"), range_for("<>"));
  ASSERT_TRUE(signed_bytes);
  EXPECT_EQ(*signed_bytes, "0123456789abcde");
}

TEST(ExtractSignatureContents, MeasuresIndefiniteLengthsToTheirEnd) {
  // BER as NSS writes it: 30 80, a content, end-of-contents, then the zero padding.
  const std::string gap =
      "<3080"
      "a0800400"
      "0000"
      "0000" +
      std::string(40, '0') + ">";
  const std::string file = "0123456789" + gap + "abcde";
  auto blob =
      extract_signature_contents(file, {0, 10, 10 + static_cast<std::int64_t>(gap.size()), 5});
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(*blob, std::string("\x30\x80\xa0\x80\x04\x00\x00\x00\x00\x00", 10));
  // Without its end the length stays unreadable.
  EXPECT_EQ(der_total_length(std::string("\x30\x80\x04\x01\x00", 5)), std::nullopt);
}

TEST(FindSubFilterInDictionary, TakesTheNameOfTheSameDictionaryOnEitherSide) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
  };
  const std::string hex(9000, '0');
  const Case cases[] = {
      {"after /Contents",
       "1 0 obj\n<< /ByteRange [0 1 2 3] /Contents <" + hex +
           "> /SubFilter /adbe.pkcs7.detached >>\nendobj",
       "adbe.pkcs7.detached"},
      {"far before, across /Contents",
       "1 0 obj\n<< /SubFilter /ETSI.CAdES.detached /Contents <" + hex +
           "> /ByteRange [0 1 2 3] >>\nendobj",
       "ETSI.CAdES.detached"},
      {"in a nested dictionary only",
       "1 0 obj\n<< /Reference [<< /SubFilter /x >>] /ByteRange [0 1 2 3] >>\nendobj",
       std::nullopt},
      {"after the dictionary closed", "1 0 obj\n<< /ByteRange [0 1 2 3] >> /SubFilter /x\nendobj",
       std::nullopt},
      {"in another object",
       "1 0 obj\n<< /SubFilter /x >>\nendobj\n2 0 obj\n<< /ByteRange [0 1 2 3] "
       ">>\nendobj",
       std::nullopt},
      {"inside a string", "1 0 obj\n<< /Reason (/SubFilter /x) /ByteRange [0 1 2 3] >>\nendobj",
       std::nullopt},
      {"a string that names an object",
       "1 0 obj\n<< /SubFilter /adbe.pkcs7.detached /Reason (an obj (x) >>) /ByteRange [0 1 2 3] "
       ">>\nendobj",
       "adbe.pkcs7.detached"},
      {"an indirect value", "1 0 obj\n<< /ByteRange [0 1 2 3] /SubFilter 5 0 R >>\nendobj",
       std::nullopt},
      {"a longer name", "1 0 obj\n<< /ByteRange [0 1 2 3] /SubFilterX /x >>\nendobj", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_sub_filter_in_dictionary(c.bytes, c.bytes.find("/ByteRange")), c.expected);
  }
}

}  // namespace
}  // namespace quiva
