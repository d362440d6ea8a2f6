#include "pdf/signatures/placeholder.h"

#include <gtest/gtest.h>

#include "crypto/cms_signer.h"
#include "crypto/pki_fixture.h"
#include "support/test_files.h"

namespace quiva {
namespace {

using testing_support::Pki;
using testing_support::read_file;

TEST(SignaturePlaceholder, ReserveLeavesHalfTheTrialAgainInRoundBlocks) {
  for (const char* file : {"rsa.p12", "pss.p12", "p256.p12", "p384.p12"}) {
    SCOPED_TRACE(file);
    auto id = load_signing_identity(read_file(Pki::get().path(file)), Pki::kPassword);
    ASSERT_TRUE(id);
    auto trial = build_trial_cms(*id);
    ASSERT_TRUE(trial);
    const std::size_t reserve = *estimate_cms_reserve(*id);
    EXPECT_EQ(reserve % 512, 0u);
    EXPECT_GE(reserve, *trial + *trial / 2);
  }
}

TEST(SignaturePlaceholder, ReserveRounding) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {341, 512}, {342, 1024}, {1700, 2560}, {1024, 1536}, {21505, 32768}};
  for (auto [trial, reserve] : cases) EXPECT_EQ(reserve_for_trial_length(trial), reserve) << trial;
}

TEST(SignaturePlaceholder, ByteRangePatch) {
  const std::string room = "[0 2000000000 2000000000 2000000000]";
  struct Case {
    std::string bytes;
    std::uint64_t start;
    ByteRange values;
    std::string expected;  // the bytes after the patch, or the error
    bool ok;
  };
  const Case cases[] = {
      {"<< /ByteRange " + room + " >>",
       0,
       {0, 100, 5222, 300},
       "<< /ByteRange [0 100 5222 300" + std::string(20, ' ') + "] >>",
       true},
      {"/ByteRange\f" + room,
       0,
       {0, 1, 2, 3},
       "/ByteRange\f[0 1 2 3" + std::string(27, ' ') + "]",
       true},
      {std::string("/ByteRange\0", 11) + room,
       0,
       {0, 1, 2, 3},
       std::string("/ByteRange\0", 11) + "[0 1 2 3" + std::string(27, ' ') + "]",
       true},
      {"/ByteRange " + room, 99, {0, 1, 2, 3}, "Offset /ByteRange fuori dal file", false},
      {"/ByteRange " + room, 1, {0, 1, 2, 3}, "Placeholder /ByteRange non trovato nel PDF", false},
      {"/ByteRange (x)", 0, {0, 1, 2, 3}, "Array /ByteRange malformato", false},
      {"/ByteRange [0 1 2 3", 0, {0, 1, 2, 3}, "Array /ByteRange senza chiusura", false},
      {"/ByteRange [0 0 0 0]",
       0,
       {0, 10, 20, 30},
       "ByteRange reale (12 byte) eccede lo spazio riservato (9 byte)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string bytes = c.bytes;
    auto r = patch_byte_range(bytes, c.start, c.values);
    EXPECT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(bytes, c.expected);
    } else {
      EXPECT_EQ(r.error(), c.expected);
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

TEST(SignaturePlaceholder, HexFillsTheReservedDigits) {
  std::string bytes = "x<" + std::string(2 * 12, '0') + ">y";
  write_signature_hex(bytes, 1, std::string("\x30\x01\xff", 3), 12);
  EXPECT_EQ(bytes, "x<3001ff" + std::string(18, '0') + ">y");
  write_signature_hex(bytes, 1, std::string(12, '\xab'), 12);
  EXPECT_EQ(bytes, "x<" + std::string() + "abababababababababababab>y");
}

}  // namespace
}  // namespace quiva
