// How makeLexorn replaces a file on Windows: what the system's move may do
// to the old file, hard links and streams written in place.

#include "lexorn.h"
#include "platform/faults.h"
#include "support/files.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace lexorn::testing {
namespace {

using Names = std::vector<std::string>;

const char kOld[] = "[word]\r\n0=\"old\"\r\n";
const char kNew[] = "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n";

class WindowsReplacement : public ::testing::Test {
protected:
  void SetUp() override {
    faults::reset();
    ::clear();
    for (const char *entry : {"apple", "banana", "avocado"})
      ASSERT_EQ(::append(entry), 1);
  }
  void TearDown() override {
    faults::reset();
    ::clear();
  }

  TempDir dir;
};

// Whatever the move reports, the old file or the new one stands at the path
// afterwards, and the call says which.
TEST_F(WindowsReplacement, AFailedMoveLeavesTheOldOrTheNewFile) {
  struct Case {
    const char *name;
    unsigned long error;
  };
  const Case cases[] = {
      {"old file gone, new one not moved", ERROR_UNABLE_TO_MOVE_REPLACEMENT},
      {"old file not removed", ERROR_UNABLE_TO_REMOVE_REPLACED},
      {"held by another process", ERROR_SHARING_VIOLATION},
      {"an error the move does not document", ERROR_GEN_FAILURE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("words.ini");
    writeFile(path, kOld);
    faults::plan().replaceError = c.error;
    const int written = ::makeLexorn(path.c_str(), "a");
    faults::reset();
    EXPECT_TRUE(written == 2 || written == -1) << written;
    EXPECT_EQ(readFile(path), written == 2 ? kNew : kOld);
    EXPECT_EQ(namesIn(dir.path()), Names{"words.ini"});
  }
}

// When the system has removed the old file and nothing puts the new one in
// its place, the temporary file holds the only text left: it stays.  Every
// write that may fail is made to fail in turn, the copy's among them.  The
// planned fault reports the old file removed without removing it, so that
// it still stands beside the kept copy.
TEST_F(WindowsReplacement, TheOnlyCopyLeftIsKept) {
  const std::string path = dir.file("words.ini");
  bool kept = false;
  for (long writes = 0; writes < 20 && !kept; ++writes) {
    SCOPED_TRACE("writes before the failure: " + std::to_string(writes));
    for (const std::string &name : namesIn(dir.path()))
      DeleteFileA(dir.file(name).c_str());
    writeFile(path, kOld);
    faults::plan().replaceError = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    faults::plan().failMove = true;
    faults::plan().writesBeforeFailure = writes;
    const int written = ::makeLexorn(path.c_str(), "a");
    faults::reset();
    const Names names = namesIn(dir.path());
    ASSERT_FALSE(names.empty());
    if (names.size() == 1) {
      ASSERT_EQ(names[0], "words.ini");
      EXPECT_EQ(readFile(path), written == 2 ? kNew : kOld);
    } else {
      kept = true;
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(written, -1);
      EXPECT_EQ(names[0].rfind(".words.ini.lexorn-", 0), 0u) << names[0];
      EXPECT_EQ(readFile(dir.file(names[0])), kNew);
      EXPECT_EQ(readFile(path), kOld) << "the planned fault touches no real file";
    }
  }
  EXPECT_TRUE(kept) << "no failure left the text in the temporary file alone";
}

// Written in place over a longer old text, and cut to the new one.
TEST_F(WindowsReplacement, HardLinkIsWrittenInPlace) {
  const std::string path = dir.file("words.ini"), second = dir.file("second.ini");
  writeFile(path, std::string(kOld) + std::string(100000, 'x'));
  ASSERT_TRUE(CreateHardLinkA(second.c_str(), path.c_str(), nullptr));
  EXPECT_EQ(::makeLexorn(path.c_str(), "a"), 2);
  EXPECT_EQ(readFile(path), kNew);
  EXPECT_EQ(readFile(second), kNew);
  EXPECT_EQ(namesIn(dir.path()), (Names{"second.ini", "words.ini"}));
}

bool underWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs a program of the host system from Wine, in `folder`, and waits for it.
void runOnHost(const std::string &folder, const std::string &program, std::string arguments) {
  const std::string path = "Z:\\bin\\" + program;
  std::string command = path + " " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

// Wine makes no Windows symbolic links; there a link of the host system,
// made by its own ln, stands for one.
bool makeSymbolicLink(const TempDir &dir, const char *link, const char *target) {
  const std::string path = dir.file(link);
  if (underWine())
    runOnHost(dir.path(), "ln", std::string("-s ") + target + " " + link);
  else
    CreateSymbolicLinkA(path.c_str(), target, 0);
  // Wine may report a host program done before it is.
  for (int wait = 0; wait < 100; ++wait, Sleep(50))
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      return true;
  return false;
}

void removeSymbolicLink(const TempDir &dir, const char *link) {
  // Wine's DeleteFileA would remove the file the link leads to.
  if (underWine()) {
    runOnHost(dir.path(), "rm", link);
    Sleep(200);
  } else {
    DeleteFileA(dir.file(link).c_str());
  }
}

TEST_F(WindowsReplacement, SymbolicLinkIsWrittenThrough) {
  writeFile(dir.file("real.ini"), kOld);
  ASSERT_TRUE(makeSymbolicLink(dir, "link.ini", "real.ini"));
  const std::string stranger = std::string(kNew) + "[more]\r\n"; // tells the files apart
  writeFile(dir.file("real.ini"), stranger);
  EXPECT_EQ(::makeLexorn(dir.file("link.ini").c_str(), "a"), 2);
  EXPECT_EQ(readFile(dir.file("real.ini")), kNew) << "the file the link names got the text";
  writeFile(dir.file("real.ini"), stranger);
  EXPECT_EQ(readFile(dir.file("link.ini")), stranger) << "the link still leads to it";
  EXPECT_EQ(namesIn(dir.path()), (Names{"link.ini", "real.ini"}));
  removeSymbolicLink(dir, "link.ini");
}

// A file open to another reader who shares deleting keeps its old text for
// that reader when it is replaced, and shows the new one when it is written
// in place.
std::string seenByEarlierReader(const std::string &path, const std::function<void()> &write) {
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (reader == INVALID_HANDLE_VALUE)
    return "cannot open";
  write();
  char seen[256] = {};
  DWORD got = 0;
  ReadFile(reader, seen, sizeof seen, &got, nullptr);
  CloseHandle(reader);
  return std::string(seen, got);
}

// A plain file is replaced whole however its path is spelled: plainly, with
// the "\\?\" prefix, or so long that its temporary name needs the prefix.
TEST_F(WindowsReplacement, EverySpellingOfAPathIsReplaced) {
  char full[MAX_PATH];
  ASSERT_NE(GetFullPathNameA(dir.path().c_str(), sizeof full, full, nullptr), 0u);
  std::string deep = dir.path();
  while (deep.size() < 205) {
    deep += "\\" + std::string(20, 'd');
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  }
  struct Case {
    const char *name;
    std::string folder;
    std::string path;
  };
  const Case cases[] = {
      {"plain", dir.path(), dir.file("words.ini")},
      {"\\\\?\\ prefix", dir.path(), std::string("\\\\?\\") + full + "\\words.ini"},
      {"near MAX_PATH", deep, deep + "\\words-with-a-longer-name.ini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path.rfind("\\\\?\\", 0) == 0 ? dir.file("words.ini") : c.path;
    writeFile(path, kOld);
    const std::string seen =
        seenByEarlierReader(path, [&] { EXPECT_EQ(::makeLexorn(c.path.c_str(), "a"), 2); });
    EXPECT_EQ(seen, kOld) << "written in place, not replaced: " << path.size() << " bytes";
    EXPECT_EQ(readFile(path), kNew);
    DeleteFileA(path.c_str());
  }
  EXPECT_EQ(namesIn(deep), Names{}) << "no temporary file left";
}

// In place, the blocks are reserved without a new end of file: a write
// that fails leaves the old file as it was, no longer.
TEST_F(WindowsReplacement, FailedWriteInPlaceKeepsTheOldLength) {
  const std::string path = dir.file("words.ini"), second = dir.file("second.ini");
  writeFile(path, kOld);
  ASSERT_TRUE(CreateHardLinkA(second.c_str(), path.c_str(), nullptr));
  faults::plan().writesBeforeFailure = 0;
  EXPECT_EQ(::makeLexorn(path.c_str(), "a"), -1);
  faults::reset();
  EXPECT_EQ(readFile(path), kOld);
}

} // namespace
} // namespace lexorn::testing
