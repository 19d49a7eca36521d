// How makeLexorn replaces a file on POSIX systems: the old file or the whole
// new one, never a part; mode, owner and links kept; devices, FIFOs and
// folders it cannot add a name to written in place; a full disk, a file-size
// limit and a killed process leave the old file whole.

#include "lexorn.h"
#include "support/files.h"
#include "surface/word_list_instance.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lexorn::testing {
namespace {

using Names = std::vector<std::string>;

const char kOld[] = "[word]\r\n0=\"old\"\r\n";
const char kNew[] = "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n";

bool isRoot() { return geteuid() == 0; }

// Tests that need root are required in CI, which runs as root.
#define LEXORN_REQUIRE_ROOT()                                                                      \
  do {                                                                                             \
    if (!isRoot()) {                                                                               \
      const char *ci = std::getenv("CI");                                                          \
      if (ci != nullptr && std::string(ci) == "true")                                              \
        FAIL() << "CI runs as root";                                                               \
      GTEST_SKIP() << "needs root";                                                                \
    }                                                                                              \
  } while (false)

mode_t modeOf(const std::string &path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

// Runs `work` in a child process and returns what it returned; as an
// ordinary user, when this process is root and asked to, so that access
// rights apply.
template <typename Work> int inChild(Work work, bool ordinaryUser = false) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (ordinaryUser && isRoot() && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(100);
    _exit(work());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

class Replacement : public ::testing::Test {
protected:
  void SetUp() override {
    ::clear();
    for (const char *entry : {"apple", "banana", "avocado"})
      ASSERT_EQ(::append(entry), 1);
  }
  void TearDown() override { ::clear(); }

  long make(const std::string &path) { return ::makeLexorn(path.c_str(), "a"); }

  TempDir dir;
};

TEST_F(Replacement, ModeOfTheOldFileOrAsFopenGivesIt) {
  struct Case {
    int oldMode; // -1: no file yet
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {-1, 022, 0644},   {-1, 077, 0600},   {-1, 0, 0666},     {0640, 022, 0640},
      {0604, 077, 0604}, {0755, 022, 0755}, {02664, 0, 02664},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file("out.ini");
    std::remove(path.c_str());
    if (c.oldMode >= 0) {
      writeFile(path, kOld);
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    const mode_t saved = umask(c.umask);
    EXPECT_EQ(make(path), 2);
    umask(saved);
    EXPECT_EQ(modeOf(path) & 07777, c.expected)
        << "old mode " << c.oldMode << ", umask " << c.umask;
    EXPECT_EQ(readFile(path), kNew);
    EXPECT_EQ(namesIn(dir.path()), Names{"out.ini"});
  }
}

TEST_F(Replacement, OwnerOfTheOldFileStays) {
  LEXORN_REQUIRE_ROOT();
  const std::string path = dir.file("out.ini");
  writeFile(path, kOld);
  ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(path.c_str(), 0620), 0);
  EXPECT_EQ(make(path), 2);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 4322u);
  EXPECT_EQ(status.st_mode & 07777, 0620u);
  EXPECT_EQ(readFile(path), kNew);
}

TEST_F(Replacement, SymbolicLinkIsWrittenThrough) {
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  writeFile(dir.file("real/words.ini"), kOld);
  ASSERT_EQ(symlink("real/words.ini", dir.file("link.ini").c_str()), 0);
  EXPECT_EQ(make(dir.file("link.ini")), 2);
  EXPECT_TRUE(S_ISLNK(modeOf(dir.file("link.ini"))));
  EXPECT_EQ(readFile(dir.file("real/words.ini")), kNew);
  EXPECT_EQ(namesIn(dir.path()), (Names{"link.ini", "real"}));
  EXPECT_EQ(namesIn(dir.file("real")), Names{"words.ini"});
}

TEST_F(Replacement, DevicesAndFifosAreWrittenDirectly) {
  EXPECT_EQ(make("/dev/null"), 2);
  EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));

  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(fifo); });
  EXPECT_EQ(make(fifo), 2);
  reader.join();
  EXPECT_EQ(received, kNew);
  EXPECT_EQ(namesIn(dir.path()), Names{"pipe"});
}

TEST_F(Replacement, InPlaceWhereNoTemporaryFileFits) {
  // A name that leaves no room for the temporary file's longer one.
  const std::string longName = dir.file(std::string(250, 'n') + ".ini");
  writeFile(longName, kOld);
  EXPECT_EQ(make(longName), 2);
  EXPECT_EQ(readFile(longName), kNew);
  EXPECT_EQ(namesIn(dir.path()).size(), 1u);

  // A folder that takes no new name, holding a file that may be written.
  const std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string path = locked + "/out.ini";
  writeFile(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  EXPECT_EQ(inChild([&] { return make(path) == 2 ? 0 : 1; }, true), 0);
  EXPECT_EQ(readFile(path), kNew);
  EXPECT_EQ(inChild([&] { return make(locked + "/new.ini") == -1 ? 0 : 1; }, true), 0);
  EXPECT_EQ(namesIn(locked), Names{"out.ini"});
  chmod(locked.c_str(), 0755);
}

TEST_F(Replacement, WhatCannotBeWrittenIsRefused) {
  const std::string path = dir.file("read-only.ini");
  writeFile(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(inChild([&] { return make(path) == -1 ? 0 : 1; }, true), 0);
  EXPECT_EQ(readFile(path), kOld);
  EXPECT_EQ(make(dir.path()), -1) << "a folder";
  EXPECT_EQ(make(dir.file("missing/out.ini")), -1);
  EXPECT_EQ(namesIn(dir.path()), Names{"read-only.ini"});
}

// A file system of its own, unmounted on every path.
class SmallDisk {
public:
  SmallDisk(const std::string &path, const char *options) : path_(path) {
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallDisk() {
    if (mounted_)
      umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(Replacement, FullDiskKeepsTheOldFile) {
  LEXORN_REQUIRE_ROOT();
  const std::string disk = dir.file("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const SmallDisk small(disk, "size=256k");
  ASSERT_TRUE(small.mounted()) << std::strerror(errno);
  const std::string path = disk + "/words.ini";
  ASSERT_EQ(make(path), 2);
  for (int i = 0; i < 20000; ++i)
    ASSERT_EQ(::append(("another word " + std::to_string(i)).c_str()), 1);
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), -1) << "about 500 KiB do not fit";
  EXPECT_EQ(readFile(path), kNew);
  EXPECT_EQ(namesIn(disk), Names{"words.ini"});
  SetUp();
  EXPECT_EQ(::append("ant"), 1);
  EXPECT_EQ(make(path), 3) << "a file that fits is still written";
  EXPECT_EQ(readFile(path), "[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n2=\"ant\"\r\n");
}

TEST_F(Replacement, MountedOverTargetIsWrittenInPlace) {
  LEXORN_REQUIRE_ROOT();
  const std::string path = dir.file("bound.ini");
  writeFile(path, kOld);
  writeFile(dir.file("source.ini"), kOld);
  ASSERT_EQ(mount(dir.file("source.ini").c_str(), path.c_str(), "none", MS_BIND, nullptr), 0);
  EXPECT_EQ(make(path), 2);
  EXPECT_EQ(readFile(path), kNew);
  umount2(path.c_str(), MNT_DETACH);
  EXPECT_EQ(readFile(dir.file("source.ini")), kNew);
  EXPECT_EQ(namesIn(dir.path()), (Names{"bound.ini", "source.ini"}));
}

TEST_F(Replacement, FileSizeLimitKeepsTheOldFile) {
  const std::string path = dir.file("words.ini");
  writeFile(path, kOld);
  for (int i = 0; i < 20000; ++i)
    ASSERT_EQ(::append(("another word " + std::to_string(i)).c_str()), 1);
  const int result = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    return ::makeLexorn(path.c_str(), "") == -1 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(path), kOld);
  EXPECT_EQ(namesIn(dir.path()), Names{"words.ini"});
}

// A process killed in the middle of a large write leaves the old file whole,
// and its temporary file shows whose it was.
TEST_F(Replacement, KilledWriterLeavesTheOldFile) {
  const std::string path = dir.file("words.ini");
  writeFile(path, kOld);
  const std::string padding(30, 'x');
  for (int i = 0; i < 3000000; ++i) {
    const std::string entry = "w" + std::to_string(i) + padding;
    ASSERT_TRUE(wordList().append(entry.data(), entry.size()));
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
    _exit(::makeLexorn(path.c_str(), "") > 0 ? 0 : 1);
  // ".words.ini.lexorn-", 16 hexadecimal digits, ".tmp"
  auto isTemporary = [](const std::string &name) {
    const std::string head = ".words.ini.lexorn-";
    return name.size() == head.size() + 16 + 4 && name.compare(0, head.size(), head) == 0 &&
           name.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 16 &&
           name.compare(head.size() + 16, 4, ".tmp") == 0;
  };
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string &name : namesIn(dir.path())) {
      struct stat status {};
      if (isTemporary(name) && stat(dir.file(name).c_str(), &status) == 0 &&
          status.st_size > (1 << 20))
        seen = name;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_FALSE(seen.empty()) << "no temporary file grew";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before it was killed";
  EXPECT_EQ(readFile(path), kOld);
  EXPECT_EQ(namesIn(dir.path()), (Names{seen, "words.ini"}));
}

} // namespace
} // namespace lexorn::testing
