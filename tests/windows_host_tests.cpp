// Lexorn.dll as a Windows host uses it: loaded with LoadLibraryA, called
// through cdecl function pointers found with GetProcAddress, unloaded with
// FreeLibrary, and its files read back with GetPrivateProfileStringA.

#include "support/files.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using TextFunction = std::int32_t(__cdecl *)(const char *);
using VoidFunction = std::int32_t(__cdecl *)();
using MakeFunction = std::int32_t(__cdecl *)(const char *, const char *);

struct Dll {
  HMODULE module = nullptr;
  TextFunction append = nullptr, appendFromFile = nullptr;
  VoidFunction clear = nullptr, sort = nullptr, unique = nullptr;
  MakeFunction makeLexorn = nullptr;

  template <typename F> F lookUp(const char *name) {
    FARPROC plain = GetProcAddress(module, name);
    FARPROC underscored = GetProcAddress(module, (std::string("_") + name).c_str());
    EXPECT_NE(plain, nullptr) << name;
    EXPECT_EQ(plain, underscored) << name << " and _" << name << " are one function";
    return reinterpret_cast<F>(reinterpret_cast<void *>(plain));
  }

  Dll() {
    module = LoadLibraryA("Lexorn.dll");
    if (module == nullptr)
      return;
    append = lookUp<TextFunction>("append");
    appendFromFile = lookUp<TextFunction>("appendFromFile");
    clear = lookUp<VoidFunction>("clear");
    sort = lookUp<VoidFunction>("sort");
    unique = lookUp<VoidFunction>("unique");
    makeLexorn = lookUp<MakeFunction>("makeLexorn");
  }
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
  ASSERT_NE(first.module, nullptr) << "LoadLibraryA failed: " << GetLastError();
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), -1) << "a fresh list is empty";
  EXPECT_EQ(first.append("b"), 1);
  EXPECT_EQ(first.append("a"), 1);
  EXPECT_EQ(first.append("a"), 1);

  Dll second;
  ASSERT_EQ(second.module, first.module) << "a second load reaches the same module";
  EXPECT_EQ(second.sort(), 1);
  EXPECT_EQ(second.unique(), 1);
  EXPECT_EQ(first.makeLexorn(out.c_str(), ""), 2);
  EXPECT_EQ(readFile(out), "[word]\r\n0=\"a\"\r\n1=\"b\"\r\n");

  ASSERT_TRUE(FreeLibrary(second.module));
  ASSERT_TRUE(FreeLibrary(first.module));
  ASSERT_EQ(GetModuleHandleA("Lexorn.dll"), nullptr) << "the DLL is still loaded";

  Dll again;
  ASSERT_NE(again.module, nullptr);
  EXPECT_EQ(again.makeLexorn(out.c_str(), ""), -1) << "the list died with the DLL";
  FreeLibrary(again.module);
}

// Word files and INI files are bytes on Windows too: CR LF and lone CRs as on
// every platform, and every value reads back as the entry it came from.
TEST(WindowsHost, ProfileApiReadsBackEveryEntry) {
  TempDir dir;
  const std::vector<std::string> entries = {"  leading and trailing  ", "say \"hi\"", "a=b;[c]",
                                            "\xe9t\xe9 \x80\xff",       "plain",      "x"};
  writeFile(dir.file("w.txt"), "plain\r\nx\rz\r\n\r\n");
  Dll dll;
  ASSERT_NE(dll.module, nullptr);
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
  FreeLibrary(dll.module);
}

} // namespace
} // namespace lexorn::testing
