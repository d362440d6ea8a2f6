#include "system/shared_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quiva {
namespace {

TEST(SharedLibrary, BindsAFunctionThatThenRuns) {
  auto lib = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(lib) << lib.error().message();
  decltype(&::getpid) pid = nullptr;
  ASSERT_TRUE(lib->bind("getpid", pid));
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid(), ::getpid());
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
  auto absent = SharedLibrary::open("libquiva-absent.so.9");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().variant(), AppError::Variant::Io);
  EXPECT_NE(absent.error().message().find("libquiva-absent.so.9"), std::string::npos)
      << absent.error().message();

  auto lib = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(lib);
  void (*unknown)() = nullptr;
  auto bound = lib->bind("quiva_no_such_function", unknown);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().variant(), AppError::Variant::Io);
  EXPECT_NE(bound.error().message().find("quiva_no_such_function"), std::string::npos)
      << bound.error().message();
  EXPECT_EQ(unknown, nullptr) << "left as it was";
}

}  // namespace
}  // namespace quiva
