// Lexorn.dll as a Windows host uses it: loaded with LoadLibraryA, called
// through cdecl function pointers found with GetProcAddress, unloaded with
// FreeLibrary, and its files read back with GetPrivateProfileStringA.

#include "support/concurrent_calls.h"
#include "support/files.h"
#include "support/loaded_library.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

// The DLL beside the test program.
struct Dll : LoadedLibrary {
  Dll() : LoadedLibrary("Lexorn.dll") {}
};

std::string profileValue(const std::string &path, const std::string &key) {
  char value[4096];
  const DWORD size =
      GetPrivateProfileStringA("word", key.c_str(), "<missing>", value, sizeof value, path.c_str());
  return std::string(value, size);
}

TEST(WindowsHost, LoadCallUnloadLoadAgain) {
  TempDir dir;
  const std::string out = dir.file("out.ini");
  ASSERT_EQ(GetModuleHandleA("Lexorn.dll"), nullptr);

  Dll first;
  ASSERT_NE(first.handle, nullptr) << "LoadLibraryA failed: " << GetLastError();
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), -1) << "a fresh list is empty";
  EXPECT_EQ(first.append("b"), 1);
  EXPECT_EQ(first.append("a"), 1);
  EXPECT_EQ(first.append("a"), 1);

  Dll second;
  ASSERT_EQ(second.handle, first.handle) << "a second load reaches the same module";
  EXPECT_EQ(second.sort(), 1);
  EXPECT_EQ(second.unique(), 1);
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), 2);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");

  ASSERT_TRUE(FreeLibrary(second.handle));
  ASSERT_TRUE(FreeLibrary(first.handle));
  ASSERT_EQ(GetModuleHandleA("Lexorn.dll"), nullptr) << "the DLL is still loaded";

  Dll again;
  ASSERT_NE(again.handle, nullptr);
  EXPECT_EQ(again.makeLexorn(out.c_str(), ""), -1) << "the list died with the DLL";
  FreeLibrary(again.handle);
}

// Word files and INI files are bytes on Windows too: CR LF and lone CRs as on
// every platform, and every value reads back as the entry it came from.
// A failed call leaves the system's own code in GetLastError(), as a .NET
// host's SetLastError reads it, and the errno reason beside it.
TEST(WindowsHost, FailuresLeaveTheSystemsCode) {
  TempDir dir;
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  ASSERT_EQ(dll.append("x"), 1);
  const struct {
    const char *what;
    std::string path;
    bool read;
    DWORD code;
    int number;
  } cases[] = {
      {"a missing word file", dir.file("missing.txt"), true, ERROR_FILE_NOT_FOUND, ENOENT},
      {"a missing folder", dir.file("no\\such\\words.txt"), true, ERROR_PATH_NOT_FOUND, ENOENT},
      {"an output in a missing folder", dir.file("no\\such\\out.ini"), false, ERROR_PATH_NOT_FOUND,
       ENOENT},
  };
  for (const auto &c : cases) {
    SetLastError(0);
    errno = 0;
    const int32_t result =
        c.read ? dll.appendFromFile(c.path.c_str()) : dll.makeLexorn(c.path.c_str(), "");
    const DWORD code = GetLastError();
    EXPECT_EQ(result, c.read ? 0 : -1) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(errno, c.number) << c.what;
  }
  ASSERT_EQ(dll.clear(), 1);
  SetLastError(0);
  EXPECT_EQ(dll.makeLexorn(dir.file("out.ini").c_str(), ""), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_EMPTY)) << "the list is empty";
}

TEST(WindowsHost, ProfileApiReadsBackEveryEntry) {
  TempDir dir;
  const std::vector<std::string> entries = {"  leading and trailing  ", "say \"hi\"", "a=b;[c]",
                                            "\xe9t\xe9 \x80\xff",       "plain",      "x"};
  writeFile(dir.file("w.txt"), "plain\r\nx\rz\r\n\r\n");
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  ASSERT_EQ(dll.clear(), 1);
  for (std::size_t i = 0; i < 4; ++i)
    ASSERT_EQ(dll.append(entries[i].c_str()), 1);
  ASSERT_EQ(dll.appendFromFile(dir.file("w.txt").c_str()), 1);
  const std::string out = dir.file("words.ini");
  ASSERT_EQ(dll.makeLexorn(out.c_str(), ""), 6);

  EXPECT_EQ(readFile(out),
            "[word]\r\n0=\"  leading and trailing  \"\r\n1=\"say \"hi\"\"\r\n"
            "2=\"a=b;[c]\"\r\n3=\"\xe9t\xe9 \x80\xff\"\r\n4=\"plain\"\r\n5=\"xz\"\r\n");
  for (std::size_t key = 0; key < 4; ++key)
    EXPECT_EQ(profileValue(out, std::to_string(key)), entries[key]) << "key " << key;
  EXPECT_EQ(profileValue(out, "4"), "plain");
  EXPECT_EQ(profileValue(out, "5"), "xz") << "a lone CR is dropped";
  EXPECT_EQ(profileValue(out, "6"), "<missing>");
  dll.clear();
  FreeLibrary(dll.handle);
}

// A new file replaces the old one whole and leaves nothing beside it; a
// target that another handle holds open, a device and a read-only file are
// what they were before: written in place, written, refused.
TEST(WindowsHost, ReplacesWholeOrWritesInPlace) {
  TempDir dir;
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  ASSERT_EQ(dll.clear(), 1);
  for (const char *entry : {"apple", "banana", "avocado"})
    ASSERT_EQ(dll.append(entry), 1);
  const std::string expected = "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n";
  const std::string out = dir.file("words.ini");
  writeFile(out, "[word]\r\n0=\"old\"\r\n");
  EXPECT_EQ(dll.makeLexorn(out.c_str(), "a"), 2);
  EXPECT_EQ(readFile(out), expected);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"words.ini"});

  const std::string held = dir.file("held.ini");
  writeFile(held, "[word]\r\n0=\"old\"\r\n");
  FILE *reader = std::fopen(held.c_str(), "rb"); // shares reading and writing, not deleting
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(dll.makeLexorn(held.c_str(), "a"), 2);
  char seen[64] = {};
  std::fseek(reader, 0, SEEK_SET);
  const std::size_t got = std::fread(seen, 1, sizeof seen, reader);
  EXPECT_EQ(std::string(seen, got), expected) << "the open file itself got the text";
  std::fclose(reader);
  EXPECT_EQ(readFile(held), expected);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"held.ini", "words.ini"}));

  EXPECT_EQ(dll.makeLexorn("NUL", ""), 3);

  const std::string readOnly = dir.file("read-only.ini");
  writeFile(readOnly, "kept");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine run by root lets root write it anyway, as fopen() would; the call
  // must do what an in-place write may do.
  FILE *probe = std::fopen(readOnly.c_str(), "r+b");
  const bool writable = probe != nullptr;
  if (probe != nullptr)
    std::fclose(probe);
  EXPECT_EQ(dll.makeLexorn(readOnly.c_str(), "a"), writable ? 2 : -1);
  EXPECT_EQ(readFile(readOnly), writable ? expected : "kept");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(namesIn(dir.path()).size(), 3u);
  dll.clear();
  FreeLibrary(dll.handle);
}

// A 32-bit host whose list fills its address space still writes every
// entry: the text needs a buffer of a few MiB, not one the size of the list.
TEST(WindowsHost, FullAddressSpaceStillWritesEverything) {
  if (sizeof(void *) != 4)
    GTEST_SKIP() << "for the 32-bit DLL";
  TempDir dir;
  const std::string words = dir.file("words.txt");
  std::string text;
  std::size_t lines = 0;
  for (; text.size() < (std::size_t{16} << 20); ++lines)
    text += std::to_string(lines) + std::string(980, 'w') + "\n";
  writeFile(words, text);
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  ASSERT_EQ(dll.clear(), 1);
  long loads = 0;
  while (dll.appendFromFile(words.c_str()) == 1)
    ASSERT_LT(++loads, 1000);
  ASSERT_GT(loads, 80) << "the list fills most of the address space";
  EXPECT_EQ(dll.makeLexorn("NUL", ""), static_cast<std::int32_t>(loads * lines));
  EXPECT_EQ(dll.makeLexorn(dir.file("one.ini").c_str(), "1234w"), loads);
  dll.clear();
  FreeLibrary(dll.handle);
}

// The DLL takes the calls of many threads in turn.
TEST(WindowsHost, ManyThreadsAtOnce) {
  TempDir dir;
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  appendSortWriteFromManyThreads(dll, dir);
  appendAndClearFromManyThreads(dll, dir);
  FreeLibrary(dll.handle);
}

struct SmallStackWork {
  Dll *dll;
  std::string folder;
  int failures = 0;
};

DWORD WINAPI runEveryCall(void *argument) {
  SmallStackWork &w = *static_cast<SmallStackWork *>(argument);
  const std::string words = w.folder + "\\words.txt", out = w.folder + "\\out.ini";
  writeFile(words, "pear\napple\napple\n");
  w.failures += w.dll->clear() != 1;
  w.failures += w.dll->appendFromFile(words.c_str()) != 1;
  char text[16];
  for (unsigned i = 0; i < 100000; ++i) {
    std::snprintf(text, sizeof text, "%08x", i * 2654435761u);
    w.failures += w.dll->append(text) != 1;
  }
  w.failures += w.dll->sort() != 1;
  w.failures += w.dll->unique() != 1;
  w.failures += w.dll->makeLexorn(out.c_str(), "") != 100002;
  w.failures += w.dll->makeLexorn(out.c_str(), "pe") != 1;
  w.failures += readFile(out) != "[word]\r\n0=\"pear\"\r\n";
  w.failures += w.dll->clear() != 1;
  return 0;
}

// Every call works from a thread whose stack is 64 KiB.
TEST(WindowsHost, SmallStackRunsEveryCall) {
  TempDir dir;
  Dll dll;
  ASSERT_NE(dll.handle, nullptr);
  SmallStackWork work{&dll, dir.path()};
  const HANDLE thread = CreateThread(nullptr, kSmallStackBytes, runEveryCall, &work,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(code, 0u) << "the thread ended early";
  EXPECT_EQ(work.failures, 0);
  FreeLibrary(dll.handle);
}

} // namespace
} // namespace lexorn::testing
