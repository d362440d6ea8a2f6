#include "system/files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quiva {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::vector<std::string> names_of(const std::vector<PdfFileEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

std::vector<std::string> listed(const std::string& dir) {
  auto result = list_pdf_files(dir);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return result ? names_of(*result) : std::vector<std::string>{};
}

TEST(ListPdfFiles, SortsByLowerCasedNameAsUtf8Bytes) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"case-insensitive order", {"b.pdf", "A.pdf", "c.PDF"}, {"A.pdf", "b.pdf", "c.PDF"}},
      {"a prefix sorts first", {"ab.pdf.pdf", "ab.pdf"}, {"ab.pdf", "ab.pdf.pdf"}},
      {"code point order after lower-casing",
       {"Éa.pdf", "eb.pdf", "Zz.pdf"},
       {"eb.pdf", "Zz.pdf", "Éa.pdf"}},
      {"space and dot compare as bytes", {"a.pdf", "a b.pdf"}, {"a b.pdf", "a.pdf"}},
      {"full lower-casing of other scripts", {"ΣΩ.pdf", "σα.pdf"}, {"σα.pdf", "ΣΩ.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const auto& f : c.files) dir.touch(f);
    EXPECT_EQ(listed(dir.str()), c.expected);
  }
}

TEST(ListPdfFiles, NamesEqualAfterLowerCasingKeepListingOrder) {
  ScratchDir dir;
  for (const char* f : {"doc.pdf", "DOC.pdf", "Doc.PDF", "dOc.pdf", "a.pdf"}) dir.touch(f);
  std::vector<std::string> listing_order;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const auto name = entry.path().filename().string();
    if (name != "a.pdf") listing_order.push_back(name);
  }
  std::vector<std::string> expected = {"a.pdf"};
  expected.insert(expected.end(), listing_order.begin(), listing_order.end());
  EXPECT_EQ(listed(dir.str()), expected);
}

TEST(ListPdfFiles, ListsOnlyRegularPdfFilesOfTheFolderItself) {
  ScratchDir dir;
  for (const char* f : {"a.pdf", "b.Pdf", "c.pdf.bak", ".pdf", "..pdf", "notes.txt", "pdf",
                        "x.pdff", "sub/inner.pdf"}) {
    dir.touch(f);
  }
  fs::create_directory(dir.path() / "folder.pdf");
  fs::create_directories(dir.path() / "x.pdf");
  dir.touch("x.pdf/deep.pdf");
  ScratchDir elsewhere;
  const auto target = elsewhere.touch("target.pdf");
  fs::create_symlink(target, dir.path() / "linked.pdf");
  fs::create_symlink(elsewhere.path(), dir.path() / "linked-folder.pdf");
  fs::create_symlink(dir.path() / "nowhere.pdf", dir.path() / "dangling.pdf");

  EXPECT_EQ(listed(dir.str()), (std::vector<std::string>{"..pdf", "a.pdf", "b.Pdf", "linked.pdf"}));
}

TEST(ListPdfFiles, EntriesCarryTheCheckedFolderPath) {
  ScratchDir base;
  base.touch("real/docs/a.pdf");
  fs::create_directory_symlink(base.path() / "real", base.path() / "alias");
  const std::string canonical_dir = base.str("real/docs");
  struct Case {
    const char* name;
    std::string dir;
  };
  const Case cases[] = {
      {"as given", canonical_dir},
      {"through a linked parent folder", base.str("alias/docs")},
      {"with . components and a trailing slash", base.str("real/./docs/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = list_pdf_files(c.dir);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0], (PdfFileEntry{"a.pdf", canonical_dir + "/a.pdf", false}));
  }
}

TEST(ListPdfFiles, NamesThatAreNotUtf8AreShownWithReplacementCharacters) {
  ScratchDir dir;
  dir.touch("caf\xe9.pdf");
  auto result = list_pdf_files(dir.str());
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].name, "caf\xef\xbf\xbd.pdf");
  EXPECT_EQ((*result)[0].path, dir.str() + "/caf\xef\xbf\xbd.pdf");
  EXPECT_NO_THROW(nlohmann::ordered_json(*result).dump());
}

TEST(ListPdfFiles, FoldersThatCannotBeListedGiveAnEmptyList) {
  ScratchDir dir;
  const auto file = dir.touch("file.pdf");
  fs::create_directory(dir.path() / "locked");
  dir.touch("locked/a.pdf");
  ::chmod((dir.path() / "locked").c_str(), 0);
  struct Case {
    const char* name;
    std::string dir;
  };
  std::vector<Case> cases = {
      {"missing folder in an existing parent", dir.str("missing")},
      {"a file, not a folder", file},
  };
  // Root reads any folder, so the permission case only means something for other users.
  if (::geteuid() != 0) cases.push_back({"a folder without read permission", dir.str("locked")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = list_pdf_files(c.dir);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(result->empty());
  }
  ::chmod((dir.path() / "locked").c_str(), 0755);
}

TEST(ListPdfFiles, RefusalsOfThePathPolicyAreReturned) {
  ScratchDir dir;
  fs::create_directory_symlink(dir.path(), dir.path() / "self");
  struct Case {
    const char* name;
    std::string dir;
    std::string message;
  };
  const Case cases[] = {
      {"a system folder", "/etc", "Accesso negato: il percorso ricade in una zona protetta (/etc)"},
      {"a program folder", "/usr/share",
       "Accesso negato: il percorso ricade in una zona protetta (/usr)"},
      {"empty", "", "Path non valido: vuoto"},
      {"a .. component", dir.str("a/../b"), "Path non valido: contiene segmenti '..'"},
      {"the folder itself a link", dir.str("self"), "Path non valido: i symlink non sono ammessi"},
      {"a missing parent", dir.str("no/such"), "Directory di destinazione non esiste"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = list_pdf_files(c.dir);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), "pdf");
    EXPECT_EQ(result.error().code(), "pdf");
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST(PdfFileEntry, SerialisesFieldsInOrder) {
  const std::vector<PdfFileEntry> entries = {{"a.pdf", "/d/a.pdf", false}};
  EXPECT_EQ(nlohmann::ordered_json(entries).dump(),
            R"([{"name":"a.pdf","path":"/d/a.pdf","is_dir":false}])");
}

// Sets or clears HOME for one test and restores it afterwards.
class HomeEnv : public ::testing::Test {
 protected:
  HomeEnv() {
    if (const char* home = std::getenv("HOME")) saved_ = home;
  }
  ~HomeEnv() override {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  static std::string password_database_home() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
      return "";
    return found->pw_dir;
  }

  std::optional<std::string> saved_;
};

TEST_F(HomeEnv, HomeDirComesFromHomeOrThePasswordDatabase) {
  const std::string fallback = password_database_home();
  ASSERT_FALSE(fallback.empty());
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"an absolute HOME", "/srv/someone", "/srv/someone"},
      {"a relative HOME is passed over", "relative/home", fallback},
      {"an empty HOME is passed over", "", fallback},
      {"no HOME", std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.home) {
      ::setenv("HOME", c.home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    auto home = get_home_dir();
    ASSERT_TRUE(home.has_value()) << home.error().message();
    EXPECT_EQ(*home, c.expected);
  }
}

}  // namespace
}  // namespace quiva
