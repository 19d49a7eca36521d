// The library as a host sees it: loaded with dlopen, driven through symbols
// looked up by name, unloaded and loaded again.

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>
#include <string>

namespace lexorn::testing {
namespace {

using TextFunction = std::int32_t (*)(const char *);
using VoidFunction = std::int32_t (*)();
using MakeFunction = std::int32_t (*)(const char *, const char *);

struct Library {
  void *handle = nullptr;
  TextFunction append = nullptr, appendFromFile = nullptr;
  VoidFunction clear = nullptr, sort = nullptr, unique = nullptr;
  MakeFunction makeLexorn = nullptr;

  // Looks every function up under both names and checks they agree.
  template <typename F> static F lookUp(void *handle, const char *name) {
    void *plain = dlsym(handle, name);
    void *underscored = dlsym(handle, (std::string("_") + name).c_str());
    EXPECT_NE(plain, nullptr) << name;
    EXPECT_EQ(plain, underscored) << name;
    return reinterpret_cast<F>(plain);
  }

  explicit Library(int flags = RTLD_NOW | RTLD_LOCAL) {
    handle = dlopen(LEXORN_LIBRARY_PATH, flags);
    if (handle == nullptr)
      return;
    append = lookUp<TextFunction>(handle, "append");
    appendFromFile = lookUp<TextFunction>(handle, "appendFromFile");
    clear = lookUp<VoidFunction>(handle, "clear");
    sort = lookUp<VoidFunction>(handle, "sort");
    unique = lookUp<VoidFunction>(handle, "unique");
    makeLexorn = lookUp<MakeFunction>(handle, "makeLexorn");
  }
};

bool isLoaded() {
  void *handle = dlopen(LEXORN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

TEST(DlopenHost, ListLivesExactlyAsLongAsTheLibrary) {
  TempDir dir;
  const std::string out = dir.file("out.ini");
  ASSERT_FALSE(isLoaded());

  Library first;
  ASSERT_NE(first.handle, nullptr) << dlerror();
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), -1) << "a fresh list is empty";
  EXPECT_EQ(first.append("b"), 1);
  EXPECT_EQ(first.append("a"), 1);
  EXPECT_EQ(first.append("a"), 1);

  // A second load reaches the same list.
  Library second;
  ASSERT_EQ(second.handle, first.handle);
  EXPECT_EQ(second.sort(), 1);
  EXPECT_EQ(second.unique(), 1);
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), 2);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");

  ASSERT_EQ(dlclose(second.handle), 0);
  EXPECT_TRUE(isLoaded());
  ASSERT_EQ(dlclose(first.handle), 0);
  ASSERT_FALSE(isLoaded()) << "the library stays in memory after its last dlclose";

  Library again;
  ASSERT_NE(again.handle, nullptr);
  EXPECT_EQ(again.makeLexorn(out.c_str(), ""), -1) << "the list died with the library";
  writeFile(dir.file("w.txt"), "x\r\n");
  EXPECT_EQ(again.appendFromFile(dir.file("w.txt").c_str()), 1);
  EXPECT_EQ(again.makeLexorn(out.c_str(), "x"), 1);
  EXPECT_EQ(again.clear(), 1);
  EXPECT_EQ(again.makeLexorn(out.c_str(), ""), -1);
  dlclose(again.handle);
}

} // namespace
} // namespace lexorn::testing
