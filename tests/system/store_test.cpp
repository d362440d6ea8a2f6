#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/path_policy.h"
#include "support/test_files.h"
#include "system/store.h"

namespace quiva::system {
namespace {

namespace fs = std::filesystem;

class Store : public ::testing::Test {
 protected:
  testing_support::ScratchDir scratch_;
  const fs::path root_ = scratch_.path();
};

TEST_F(Store, SetGetRemoveAndPrivateMode) {
  StoreFile store(root_ / "config/com.bremtal.quiva/auth.json");
  EXPECT_EQ(store.get("tokens").value(), std::nullopt);
  ASSERT_TRUE(store.set("tokens", {{"access", "a"}}));
  ASSERT_TRUE(store.set("user", "u"));
  EXPECT_EQ(store.get("tokens").value(), nlohmann::json({{"access", "a"}}));
  struct stat st {};
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(store.remove("tokens"));
  ASSERT_TRUE(store.remove("absent"));
  EXPECT_EQ(store.get("tokens").value(), std::nullopt);
  EXPECT_EQ(StoreFile(store.path()).get("user").value(), nlohmann::json("u"));
}

TEST_F(Store, ADamagedFileIsAnErrorAndStaysUntouched) {
  const fs::path path = root_ / "auth.json";
  testing_support::write_file(path, "[1, 2");
  StoreFile store(path);
  auto got = store.get("x");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), "io");
  EXPECT_NE(got.error().message().find("is damaged"), std::string::npos);
  EXPECT_FALSE(store.set("x", 1));
  EXPECT_EQ(testing_support::read_file(path), "[1, 2");
}

TEST_F(Store, AFailedSaveNamesTheStore) {
  // A dangling link in the store's place: never followed, never replaced.
  const fs::path path = root_ / "auth.json";
  fs::create_symlink(root_ / "elsewhere.json", path);
  StoreFile store(path);
  auto saved = store.set("user", "u");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), "io");
  EXPECT_EQ(saved.error().message(),
            "store " + path.string() + " cannot be written: " + std::string(kPathSymlinkMessage));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.json"));
}

}  // namespace
}  // namespace quiva::system
