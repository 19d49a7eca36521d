// The library as a host sees it: loaded with dlopen, driven through symbols
// looked up by name, unloaded and loaded again.

#include "support/concurrent_calls.h"
#include "support/files.h"
#include "support/loaded_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace lexorn::testing {
namespace {

// The library at its path in the build.
struct Library : LoadedLibrary {
  explicit Library(int flags = RTLD_NOW | RTLD_LOCAL) : LoadedLibrary(LEXORN_LIBRARY_PATH, flags) {}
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

// Resident memory of this process, in bytes.
long residentBytes() {
  long pages = 0, resident = 0;
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// AddressSanitizer holds freed memory back for a while, ThreadSanitizer keeps
// its shadow of every library it saw, and valgrind what it learnt of them;
// all check for leaks or races themselves.
bool underMemoryChecker() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  const char *preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
#endif
}

// A host that loads, fills and unloads the library over and over keeps no
// memory of it.
TEST(DlopenHost, ThousandLoadsLeaveNoMemoryBehind) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 2000; ++i)
    words += "word" + std::to_string(i * 7919 % 2000) + "\r\n";
  writeFile(dir.file("w.txt"), words);
  const std::string out = dir.file("out.ini");

  auto cycle = [&] {
    Library library;
    ASSERT_NE(library.handle, nullptr);
    ASSERT_EQ(library.appendFromFile(dir.file("w.txt").c_str()), 1);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(library.append("extra entry"), 1);
    library.sort();
    library.unique();
    ASSERT_EQ(library.makeLexorn(out.c_str(), "word1"), 1111);
    ASSERT_EQ(dlclose(library.handle), 0);
    ASSERT_FALSE(isLoaded());
  };
  for (int i = 0; i < 50; ++i)
    cycle();
  const long before = residentBytes();
  for (int i = 0; i < 1000; ++i)
    cycle();
  const long growth = residentBytes() - before;
  if (!underMemoryChecker()) {
    EXPECT_LT(growth, 2L << 20) << "resident memory grew by " << growth << " bytes";
  }
}

// The loaded library takes the calls of many threads in turn.
TEST(DlopenHost, ManyThreadsAtOnce) {
  TempDir dir;
  Library library;
  ASSERT_NE(library.handle, nullptr) << dlerror();
  appendSortWriteFromManyThreads(library, dir);
  appendAndClearFromManyThreads(library, dir);
  dlclose(library.handle);
}

} // namespace
} // namespace lexorn::testing
