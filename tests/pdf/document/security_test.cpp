// Password protection: the written file checked with qpdf and poppler, the password
// preparation, and the refusals.
#include "pdf/document/security.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "pdf/docs_fixtures.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::set<std::string> keys_of(QPDFObjectHandle dict) {
  auto keys = dict.getKeys();
  return {keys.begin(), keys.end()};
}

std::string show_encryption(const std::string& path, const std::string& password) {
  return run("qpdf --show-encryption --password=" + quote(password) + " " + quote(path)).output;
}

class Encrypt : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    PdfSpec spec;
    spec.pages = 2;
    spec.title = "Riservato";
    spec.version = "1.4";
    write_file(input, docs_test::make_pdf(spec));
  }
  std::string input = dir.str("in.pdf");
  std::string output = dir.str("out.pdf");
};

TEST_F(Encrypt, UserAndOwnerPasswords) {
  ASSERT_TRUE(encrypt_document(input, "utente", "padrone", output));

  const auto as_user = show_encryption(output, "utente");
  EXPECT_THAT(as_user, HasSubstr("R = 6"));
  EXPECT_THAT(as_user, HasSubstr("P = -1340"));
  EXPECT_THAT(as_user, HasSubstr("stream encryption method: AESv3"));
  EXPECT_THAT(as_user, HasSubstr("string encryption method: AESv3"));
  EXPECT_THAT(as_user, HasSubstr("Supplied password is user password"));
  // What a reader with the user password may do.
  for (const char* line : {"extract for accessibility: allowed", "print low resolution: allowed",
                           "print high resolution: allowed", "extract for any purpose: not allowed",
                           "modify document assembly: not allowed", "modify forms: not allowed",
                           "modify annotations: not allowed", "modify other: not allowed"}) {
    EXPECT_THAT(as_user, HasSubstr(line));
  }
  EXPECT_THAT(show_encryption(output, "padrone"), HasSubstr("Supplied password is owner password"));

  EXPECT_EQ(run("qpdf --check --password=utente " + quote(output)).status, 0);
  EXPECT_NE(run("qpdf --check " + quote(output)).status, 0);
  EXPECT_EQ(run("pdfinfo -upw utente " + quote(output)).status, 0);
  EXPECT_NE(run("pdfinfo " + quote(output)).status, 0);
  EXPECT_THAT(run("pdftotext -upw utente -f 2 -l 2 " + quote(output) + " -").output,
              HasSubstr("Page 2"));
  // The input is untouched and the header was raised from 1.4.
  EXPECT_THAT(read_file(input), StartsWith("%PDF-1.4"));
  EXPECT_THAT(read_file(output), StartsWith("%PDF-1.7"));
}

TEST_F(Encrypt, EmptyOwnerMeansUserPasswordUnlocksEverything) {
  ASSERT_TRUE(encrypt_document(input, "solo", "", output));
  EXPECT_THAT(show_encryption(output, "solo"), HasSubstr("Supplied password is owner password"));
  EXPECT_NE(run("pdfinfo " + quote(output)).status, 0);
}

TEST_F(Encrypt, BothEmptyOpensWithoutPasswordButKeepsHandler) {
  ASSERT_TRUE(encrypt_document(input, "", "", output));
  EXPECT_EQ(run("pdfinfo " + quote(output)).status, 0);
  const auto shown = show_encryption(output, "");
  EXPECT_THAT(shown, HasSubstr("R = 6"));
  EXPECT_THAT(shown, HasSubstr("P = -1340"));
  EXPECT_THAT(shown, HasSubstr("AESv3"));
}

TEST_F(Encrypt, InPlaceAndAlreadyProtected) {
  const std::string path = dir.str("doc.pdf");
  write_file(path, read_file(input));
  ASSERT_TRUE(encrypt_document(path, "a", "b", path));
  EXPECT_THAT(show_encryption(path, "a"), HasSubstr("R = 6"));

  // Protected once, refused after: with a password needed to open, and with an empty one.
  const std::string open_one = dir.str("open.pdf");
  ASSERT_TRUE(encrypt_document(input, "", "owner", open_one));
  for (const auto& p : {path, open_one}) {
    SCOPED_TRACE(p);
    const std::string before = read_file(p);
    auto r = encrypt_document(p, "x", "y", p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().code(), "pdf");
    EXPECT_EQ(r.error().message(), "Il PDF è già protetto da password");
    EXPECT_EQ(read_file(p), before);
  }
  // No temporary files left behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_THAT(e.path().filename().string(), Not(StartsWith(".")));
  }
}

TEST_F(Encrypt, EachRunDrawsNewKeysAndSalts) {
  const std::string second = dir.str("second.pdf");
  ASSERT_TRUE(encrypt_document(input, "same", "same2", output));
  ASSERT_TRUE(encrypt_document(input, "same", "same2", second));
  auto a = qpdf_load_file(output, "same");
  auto b = qpdf_load_file(second, "same");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  auto enc_a = (*a)->getTrailer().getKey("/Encrypt");
  auto enc_b = (*b)->getTrailer().getKey("/Encrypt");
  for (const char* key : {"/O", "/U", "/OE", "/UE", "/Perms"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(enc_a.getKey(key).isString());
    EXPECT_NE(enc_a.getKey(key).getStringValue(), enc_b.getKey(key).getStringValue());
  }
  EXPECT_EQ(enc_a.getKey("/V").getIntValue(), 5);
  EXPECT_EQ(enc_a.getKey("/R").getIntValue(), 6);
  EXPECT_EQ(enc_a.getKey("/P").getIntValue(), kProtectedPermissions);
  EXPECT_EQ(enc_a.getKey("/O").getStringValue().size(), 48u);
  EXPECT_EQ(enc_a.getKey("/UE").getStringValue().size(), 32u);
  EXPECT_EQ(enc_a.getKey("/Perms").getStringValue().size(), 16u);
  EXPECT_TRUE(enc_a.getKey("/StmF").isNameAndEquals("/StdCF"));
  EXPECT_TRUE(enc_a.getKey("/StrF").isNameAndEquals("/StdCF"));
  EXPECT_TRUE(enc_a.getKey("/CF").getKey("/StdCF").getKey("/CFM").isNameAndEquals("/AESV3"));
  // The encrypted bytes differ as well.
  EXPECT_NE(read_file(output), read_file(second));
}

TEST_F(Encrypt, HeaderVersionAndId) {
  struct Case {
    const char* name;
    std::string version;
    std::string expected_header;
  } cases[] = {{"1.4 is raised", "1.4", "%PDF-1.7"},
               {"1.7 stays", "1.7", "%PDF-1.7"},
               {"2.0 stays", "2.0", "%PDF-2.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.str("v" + c.version + ".pdf");
    write_file(in, docs_test::square_pdf(c.version));  // no /ID in the trailer
    const std::string out = dir.str("v" + c.version + "-out.pdf");
    ASSERT_TRUE(encrypt_document(in, "p", "", out));
    EXPECT_THAT(read_file(out), StartsWith(c.expected_header));
    auto loaded = qpdf_load_file(out, "p");
    ASSERT_TRUE(loaded);
    auto id = (*loaded)->getTrailer().getKey("/ID");
    ASSERT_TRUE(id.isArray());
    ASSERT_EQ(id.getArrayNItems(), 2);
    EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
  }

  // An existing /ID keeps its first element.
  auto original = qpdf_load_file(input);
  ASSERT_TRUE(original);
  const auto first_id = (*original)->getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  ASSERT_TRUE(encrypt_document(input, "p", "", output));
  auto loaded = qpdf_load_file(output, "p");
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->getTrailer().getKey("/ID").getArrayItem(0).getStringValue(), first_id);
}

// The passwords the file is written with are the prepared ones: a password that the
// preparation deletes entirely must not turn into the empty password, which anyone has.
TEST_F(Encrypt, PasswordsCountAfterPreparation) {
  const std::string kUserEmptied =
      "Preparazione cifratura fallita: la password utente è fatta solo di caratteri che non "
      "contano in una password (come il trattino facoltativo o gli spazi di larghezza zero): il "
      "PDF si aprirebbe senza password";
  const std::string kOwnerEmptied =
      "Preparazione cifratura fallita: la password proprietario è fatta solo di caratteri che "
      "non contano in una password (come il trattino facoltativo o gli spazi di larghezza "
      "zero): chiunque potrebbe togliere le restrizioni";
  const std::string kProhibited =
      " contiene caratteri non ammessi (caratteri di controllo, caratteri riservati o spazi "
      "speciali)";
  const std::string kBidi =
      " mescola in modo non ammesso caratteri da destra a sinistra (come l'arabo o l'ebraico) e "
      "da sinistra a destra";
  struct Case {
    const char* name;
    std::string user, owner;
    // Refused: the whole message. Written: the passwords as a reader types them after
    // preparation (an empty user password opens the file without one).
    std::string refused;
    std::string opens_with = {}, owner_is = {};
  } cases[] = {
      {"owner of soft hyphens only", "utente", "\u00AD\u00AD", kOwnerEmptied},
      {"owner of zero-width joiners, no user password", "", "\u200C\u200D", kOwnerEmptied},
      {"user of word joiner and byte-order mark", "\u2060\uFEFF", "padrone", kUserEmptied},
      {"user of deleted characters, owner empty", "\u00AD", "", kUserEmptied},
      {"both of deleted characters", "\uFE0F", "\u034F", kUserEmptied},
      {"prohibited character in the user password", "a\u0007", "padrone",
       "Preparazione cifratura fallita: la password utente" + kProhibited},
      {"prohibited character in the owner password", "utente", "\u2028x",
       "Preparazione cifratura fallita: la password proprietario" + kProhibited},
      {"bidirectional rules broken", "utente", "\u05D0a\u05D1",
       "Preparazione cifratura fallita: la password proprietario" + kBidi},
      {"owner partly deleted", "utente", "pa\u00ADdrone", "", "utente", "padrone"},
      {"empty owner means the prepared user password", "I\u00ADX", "", "", "IX", "IX"},
      {"zero-width space is a space, not nothing", "\u200B", "", "", " ", " "},
      {"no user password, owner set", "", "padrone", "", "", "padrone"},
      {"both empty", "", "", "", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.str("case" + std::to_string(++n) + ".pdf");
    auto r = encrypt_document(input, c.user, c.owner, out);
    if (!c.refused.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), "pdf");
      EXPECT_EQ(r.error().code(), "pdf");
      EXPECT_EQ(r.error().message(), c.refused);
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    // qpdf --requires-password: 0 when a password is needed, 3 when the file opens without.
    EXPECT_EQ(run("qpdf --requires-password " + quote(out)).status, c.opens_with.empty() ? 3 : 0);
    EXPECT_THAT(show_encryption(out, c.owner_is), HasSubstr("Supplied password is owner password"));
    if (!c.opens_with.empty()) {
      EXPECT_NE(run("qpdf --check --password= " + quote(out)).status, 0);
      EXPECT_EQ(run("qpdf --check --password=" + quote(c.opens_with) + " " + quote(out)).status, 0);
    }
    if (c.owner_is != c.opens_with) {
      EXPECT_THAT(show_encryption(out, c.opens_with),
                  HasSubstr("Supplied password is user password"));
    }
  }
}

// The encryption dictionary entry by entry, for a file with a cross-reference table and for
// one with object and cross-reference streams (the dictionary is replaced in place there too).
TEST_F(Encrypt, EncryptionDictionaryAsWritten) {
  const std::string streams = dir.str("streams.pdf");
  ASSERT_EQ(run("qpdf --object-streams=generate " + quote(input) + " " + quote(streams)).status, 0);
  for (const auto& in : {input, streams}) {
    SCOPED_TRACE(in);
    ASSERT_TRUE(encrypt_document(in, "utente", "padrone", output));
    auto loaded = qpdf_load_file(output, "utente");
    ASSERT_TRUE(loaded);
    auto dict = (*loaded)->getTrailer().getKey("/Encrypt");
    ASSERT_TRUE(dict.isIndirect());
    EXPECT_EQ(keys_of(dict),
              (std::set<std::string>{"/Filter", "/V", "/R", "/EncryptMetadata", "/O", "/U", "/P",
                                     "/CF", "/StmF", "/StrF", "/OE", "/UE", "/Perms"}));
    EXPECT_TRUE(dict.getKey("/Filter").isNameAndEquals("/Standard"));
    EXPECT_EQ(dict.getKey("/V").getIntValue(), 5);
    EXPECT_EQ(dict.getKey("/R").getIntValue(), 6);
    ASSERT_TRUE(dict.getKey("/EncryptMetadata").isBool());
    EXPECT_TRUE(dict.getKey("/EncryptMetadata").getBoolValue());
    EXPECT_EQ(dict.getKey("/O").getStringValue().size(), 48u);
    EXPECT_EQ(dict.getKey("/U").getStringValue().size(), 48u);
    EXPECT_EQ(dict.getKey("/P").getIntValue(), -1340);
    EXPECT_TRUE(dict.getKey("/StmF").isNameAndEquals("/StdCF"));
    EXPECT_TRUE(dict.getKey("/StrF").isNameAndEquals("/StdCF"));
    EXPECT_EQ(dict.getKey("/OE").getStringValue().size(), 32u);
    EXPECT_EQ(dict.getKey("/UE").getStringValue().size(), 32u);
    EXPECT_EQ(dict.getKey("/Perms").getStringValue().size(), 16u);
    auto filters = dict.getKey("/CF");
    EXPECT_EQ(keys_of(filters), (std::set<std::string>{"/StdCF"}));
    auto filter = filters.getKey("/StdCF");
    // /Length 32 is kept for poppler, which takes a 5-byte key without it.
    EXPECT_EQ(keys_of(filter), (std::set<std::string>{"/Type", "/CFM", "/Length"}));
    EXPECT_TRUE(filter.getKey("/Type").isNameAndEquals("/CryptFilter"));
    EXPECT_TRUE(filter.getKey("/CFM").isNameAndEquals("/AESV3"));
    EXPECT_EQ(filter.getKey("/Length").getIntValue(), 32);

    // The entries in their order, as the file holds them.
    static const std::regex kWritten(
        "<</Filter/Standard/V 5/R 6/EncryptMetadata true/O<[0-9a-f]{96}>/U<[0-9a-f]{96}>"
        "/P -1340/CF<</StdCF<</Type/CryptFilter/CFM/AESV3/Length 32>>>>/StmF/StdCF/StrF/StdCF"
        "/OE<[0-9a-f]{64}>/UE<[0-9a-f]{64}>/Perms<[0-9a-f]{32}>>> *\nendobj");
    const std::string bytes = read_file(output);
    EXPECT_TRUE(std::regex_search(bytes, kWritten));

    // Every offset still holds: qpdf finds nothing to repair, and poppler decrypts the text.
    const auto check = run("qpdf --check --password=utente " + quote(output));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_THAT(check.output, Not(HasSubstr("WARNING")));
    EXPECT_THAT(run("pdftotext -upw utente -f 2 -l 2 " + quote(output) + " -").output,
                HasSubstr("Page 2"));
    EXPECT_THAT(run("pdftotext -opw padrone -f 1 -l 1 " + quote(output) + " -").output,
                HasSubstr("Page 1"));
  }
}

TEST(PrepareR6Password, SaslPrep) {
  struct Case {
    const char* name;
    std::string in;
    std::optional<std::string> out;  // nothing: refused
  } cases[] = {
      {"ascii unchanged", "Passw0rd!", "Passw0rd!"},
      {"empty", "", ""},
      {"no-break space becomes space", "a\u00A0b", "a b"},
      {"soft hyphen removed", "I\u00ADX", "IX"},
      {"full-width letters folded", "\uFF50\uFF41\uFF53\uFF53", "pass"},
      {"ligature decomposed", "\uFB01", "fi"},
      {"accented letters kept", "caff\u00E8", "caff\u00E8"},
      {"control character refused", "a\u0007b", std::nullopt},
      {"mixed bidi refused", "\u05D0a\u05D1", std::nullopt},
      {"invalid UTF-8 refused", "\xff\xfe", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = prepare_r6_password(c.in);
    if (c.out) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.out);
    } else {
      EXPECT_FALSE(r);
    }
  }
  // At most 127 bytes.
  auto long_one = prepare_r6_password(std::string(300, 'k'));
  ASSERT_TRUE(long_one);
  EXPECT_EQ(*long_one, std::string(127, 'k'));
}

TEST_F(Encrypt, PreparedPasswordOpensTheFile) {
  ASSERT_TRUE(encrypt_document(input, "I\u00ADX", "", output));
  EXPECT_EQ(run("qpdf --check --password=IX " + quote(output)).status, 0);
}

TEST_F(Encrypt, Failures) {
  const std::string bad = dir.str("bad.pdf");
  write_file(bad, "%PDF-1.4\nnothing here\n");
  std::filesystem::create_directory(dir.str("folder.pdf"));
  struct Case {
    const char* name;
    std::string in, user, out, message;  // message: exact, or a prefix ending in ": "
  } cases[] = {
      {"unparsable input", bad, "u", dir.str("o1.pdf"), "Caricamento PDF fallito: "},
      {"missing input", dir.str("none.pdf"), "u", dir.str("o2.pdf"), "Caricamento PDF fallito: "},
      {"password refused by the preparation", input, "a\u0007", dir.str("o3.pdf"),
       "Preparazione cifratura fallita: "},
      {"output is a folder", input, "u", dir.str("folder.pdf"), "Salvataggio fallito: "},
      {"output folder missing", input, "u", dir.str("no/o.pdf"),
       "Directory di destinazione non esiste"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = encrypt_document(c.in, c.user, "", c.out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "pdf");
    EXPECT_EQ(r.error().code(), "pdf");
    if (c.message.ends_with(": ")) {
      EXPECT_THAT(r.error().message(), StartsWith(c.message));
    } else {
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.str("o3.pdf")));
}

}  // namespace
}  // namespace quiva
