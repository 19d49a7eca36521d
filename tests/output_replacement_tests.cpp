// How makeLexorn replaces a file on POSIX systems: the old file or the whole
// new one, never a part; nothing another user can open before it is in
// place; mode, owner, links and attributes kept, by writing in place where
// a replacement would lose them; devices, FIFOs, descriptors and folders it
// cannot add a name to written in place; a full disk, a file-size limit and
// a killed process leave the old file whole.

#include "iniexport/ini_word_file_writer.h"
#include "lexorn.h"
#include "platform/faults.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/sync_seam.h"
#include "surface/word_list_instance.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
  return runInChild([&] {
           if (ordinaryUser && isRoot() && (setgid(65534) != 0 || setuid(65534) != 0))
             return 100;
           return static_cast<int>(work());
         })
      .status;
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
  // An empty path fails before anything is made, even for a moment.
  EXPECT_EQ(inChild([&] {
              const int watch = inotify_init1(IN_NONBLOCK);
              if (chdir(dir.path().c_str()) != 0 || inotify_add_watch(watch, ".", IN_CREATE) < 0 ||
                  make("") != -1)
                return 1;
              char event[4096];
              return ::read(watch, event, sizeof event) < 0 && errno == EAGAIN ? 0 : 2;
            }),
            0)
      << "an empty path";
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

// On btrfs a block written over takes a new one, and a reservation holds
// only the blocks a file lacks.  A hard-linked target (written in place)
// whose blocks a reflinked copy shares, as a snapshot shares them, and whose
// new text fits neither a private copy nor the free space, is refused
// before a byte of it is touched; without the copy its own blocks come free
// as they are written over, and the same write is made.
TEST_F(Replacement, CopyOnWriteDiskTooFullKeepsTheOldFile) {
  LEXORN_REQUIRE_ROOT();
  if (std::system("command -v mkfs.btrfs >/dev/null") != 0)
    GTEST_SKIP() << "no mkfs.btrfs here (apt-get install btrfs-progs)";
  const std::string image = dir.file("btrfs.img"), disk = dir.file("disk");
  ASSERT_EQ(std::system(("truncate -s 512M " + image + " && mkfs.btrfs -q " + image +
                         " >/dev/null && mkdir " + disk + " && mount -o loop " + image + " " + disk)
                            .c_str()),
            0);
  const std::string path = disk + "/words.ini";
  ::clear();
  for (int i = 0; i < 1500000; ++i)
    ASSERT_EQ(::append(("old entry number " + std::to_string(i)).c_str()), 1);
  ASSERT_EQ(::makeLexorn(path.c_str(), ""), 1500000);
  ASSERT_EQ(link(path.c_str(), (disk + "/second.ini").c_str()), 0);
  ASSERT_EQ(std::system(("cp --reflink=always " + path + " " + disk + "/snapshot.ini").c_str()), 0);
  const std::string old = readFile(path);
  // About 40 MiB left, where the new text takes 54.
  ASSERT_EQ(std::system(("sync && fallocate -l $(( $(stat -f -c '%a*%S' " + disk +
                         ") - (40 << 20) )) " + disk + "/filler && sync")
                            .c_str()),
            0);
  ::clear();
  for (int i = 0; i < 1500000; ++i)
    ASSERT_EQ(::append(("new entry number  " + std::to_string(i)).c_str()), 1);
  errno = 0;
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(readFile(path) == old) << "the old file is whole";
  struct stat status {};
  EXPECT_TRUE(stat(path.c_str(), &status) == 0 && status.st_nlink == 2);
  EXPECT_EQ(std::system(("rm " + disk + "/snapshot.ini && sync").c_str()), 0);
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), 1500000)
      << "with room, the same write is made: " << std::strerror(errno);
  EXPECT_EQ(readFile(path).size(), old.size() + 1500000);
  EXPECT_EQ(std::system(("umount " + disk).c_str()), 0);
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

// A user who watches a shared folder and opens every file that appears in it
// the moment it appears gets nothing: the temporary file is its owner's
// alone until it has taken the old file's place.
TEST_F(Replacement, NoOtherUserOpensTheFileBeforeItIsInPlace) {
  LEXORN_REQUIRE_ROOT();
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::string path = shared + "/private.ini";
  writeFile(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  int ready[2], stop[2], report[2];
  ASSERT_EQ(pipe(ready) | pipe(stop) | pipe(report), 0);
  std::fflush(nullptr);
  const pid_t watcher = fork();
  if (watcher == 0) {
    ::close(ready[0]);
    ::close(stop[1]);
    ::close(report[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(100);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, shared.c_str(), IN_CREATE) < 0)
      _exit(101);
    (void)!::write(ready[1], "r", 1);
    long counts[2] = {0, 0}; // files seen, opens that succeeded
    alignas(inotify_event) char events[16384];
    pollfd waits[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (poll(waits, 2, -1) >= 0) {
      if ((waits[0].revents & POLLIN) == 0) {
        if (waits[1].revents != 0)
          break;
        continue;
      }
      const ssize_t got = ::read(watch, events, sizeof events);
      for (char *at = events; got > 0 && at < events + got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(at);
        if (event->len > 0) {
          ++counts[0];
          const std::string name = shared + "/" + event->name;
          for (const int flags : {O_RDONLY, O_WRONLY}) {
            const int opened = ::open(name.c_str(), flags | O_CLOEXEC);
            if (opened >= 0) {
              ++counts[1];
              ::close(opened);
            }
          }
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    (void)!::write(report[1], counts, sizeof counts);
    _exit(0);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  ::close(report[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the watcher did not start";
  int failures = 0;
  for (int i = 0; i < 300 && failures == 0; ++i) {
    failures += make(path) != 2;
    struct stat status {};
    failures += stat(path.c_str(), &status) != 0 || status.st_mode != (S_IFREG | 0600) ||
                status.st_uid != 0;
  }
  ::close(stop[1]);
  long counts[2] = {-1, -1};
  EXPECT_EQ(::read(report[0], counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
  int status = 0;
  waitpid(watcher, &status, 0);
  ::close(ready[0]);
  ::close(report[0]);
  EXPECT_EQ(failures, 0) << "a call failed, or the file changed its mode or owner";
  EXPECT_GT(counts[0], 100) << "the watcher saw the temporary files";
  EXPECT_EQ(counts[1], 0) << "opens of a new file by another user that succeeded";
  EXPECT_EQ(readFile(path), kNew);
}

// What makes a file that file, beyond its bytes.
struct Identity {
  ino_t inode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::string attributes; // "name=value;" for each extended attribute

  bool operator==(const Identity &other) const {
    return inode == other.inode && links == other.links && owner == other.owner &&
           group == other.group && mode == other.mode && attributes == other.attributes;
  }
};

void PrintTo(const Identity &id, std::ostream *out) {
  *out << "inode " << id.inode << ", " << id.links << " links, owner " << id.owner << ":"
       << id.group << ", mode " << std::oct << id.mode << std::dec << ", attributes '"
       << id.attributes << "'";
}

Identity identityOf(const std::string &path) {
  Identity id;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    return id;
  id = {status.st_ino, status.st_nlink, status.st_uid, status.st_gid, status.st_mode, ""};
  char names[4096];
  const ssize_t bytes = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < bytes; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[256];
    const ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
    id.attributes += std::string(names + at) + "=" + std::string(value, size > 0 ? size : 0) + ";";
  }
  return id;
}

// Files that a replacement would turn into other files are written in
// place: same inode, links, owner, mode and attributes, and the new bytes.
TEST_F(Replacement, WhatMakesTheFileItselfStays) {
  LEXORN_REQUIRE_ROOT();
  struct Case {
    const char *name;
    bool asNobody;            // the writer is an ordinary user
    const char *mountOptions; // a tmpfs of its own for the folder, or null
    std::function<void(const std::string &folder, const std::string &path)> prepare;
  };
  auto foreignFile = [](const std::string &, const std::string &path) {
    ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  };
  const Case cases[] = {
      {"hard link", false, nullptr,
       [](const std::string &folder, const std::string &path) {
         ASSERT_EQ(link(path.c_str(), (folder + "/second.ini").c_str()), 0);
       }},
      {"foreign owner", true, nullptr, foreignFile},
      {"user attribute", false, nullptr,
       [](const std::string &, const std::string &path) {
         ASSERT_EQ(setxattr(path.c_str(), "user.origin", "kept", 4, 0), 0) << std::strerror(errno);
       }},
      // The folder's owner owns the file too, which the kernel's protection
      // of sticky folders lets anybody open.
      {"sticky folder", true, nullptr,
       [&](const std::string &folder, const std::string &path) {
         ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
         ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
         foreignFile(folder, path);
       }},
      {"no inode left", false, "nr_inodes=2,mode=0755", nullptr},
  };
  int number = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file("case" + std::to_string(number++));
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::unique_ptr<SmallDisk> disk;
    if (c.mountOptions != nullptr) {
      disk = std::make_unique<SmallDisk>(folder, c.mountOptions);
      ASSERT_TRUE(disk->mounted()) << std::strerror(errno);
    }
    const std::string path = folder + "/out.ini";
    writeFile(path, kOld);
    if (c.prepare)
      c.prepare(folder, path);
    const Identity before = identityOf(path);
    const Names names = namesIn(folder);
    if (c.asNobody)
      EXPECT_EQ(inChild([&] { return make(path) == 2 ? 0 : 1; }, true), 0);
    else
      EXPECT_EQ(make(path), 2);
    EXPECT_EQ(readFile(path), kNew);
    EXPECT_EQ(identityOf(path), before);
    EXPECT_EQ(namesIn(folder), names);
  }
  EXPECT_EQ(readFile(dir.file("case0/second.ini")), kNew) << "both names of the linked file";
}

// A path that names a descriptor is that descriptor, written at its offset,
// not a file to replace.
TEST_F(Replacement, DescriptorPathsAreTheDescriptor) {
  const std::string path = dir.file("out.txt");
  writeFile(path, "");
  for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(folder);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(descriptor, 0);
    const Identity before = identityOf(path);
    EXPECT_EQ(make(folder + std::to_string(descriptor)), 2);
    ASSERT_EQ(::write(descriptor, "after\n", 6), 6);
    ::close(descriptor);
    EXPECT_EQ(identityOf(path), before);
  }
  EXPECT_EQ(readFile(path), std::string(kNew) + "after\n" + kNew + "after\n");
  EXPECT_EQ(namesIn(dir.path()), Names{"out.txt"});
  EXPECT_EQ(make("/dev/fd/999"), -1) << "a descriptor that is not open";
}

// A descriptor that is not open for writing fails closed, where fopen()
// might open its file afresh: the file is left as it was.
TEST_F(Replacement, DescriptorPathsOfDescriptorsNotForWritingFail) {
  const std::string path = dir.file("mine.txt");
  writeFile(path, "mine");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const struct {
    const char *what;
    int descriptor;
  } cases[] = {{"read-only", ::open(path.c_str(), O_RDONLY)},
               {"a path only", ::open(path.c_str(), O_PATH)},
               {"a pipe's read end", ends[0]}};
  for (const auto &c : cases) {
    ASSERT_GE(c.descriptor, 0) << c.what;
    EXPECT_EQ(make("/dev/fd/" + std::to_string(c.descriptor)), -1) << c.what;
    ::close(c.descriptor);
  }
  ::close(ends[1]);
  EXPECT_EQ(readFile(path), "mine");
}

// Written in place on a full disk, the old file stays whole; once the space
// is there, the new text replaces it byte for byte, shorter or longer.
TEST_F(Replacement, InPlaceWriteFailsBeforeItTouchesTheOldFile) {
  LEXORN_REQUIRE_ROOT();
  const std::string disk = dir.file("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const SmallDisk small(disk, "size=1m,mode=0755");
  ASSERT_TRUE(small.mounted()) << std::strerror(errno);
  const std::string locked = disk + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string path = locked + "/words.ini";
  std::string old = "[word]\r\n";
  for (int i = 0; i < 1000; ++i)
    old += std::to_string(i) + "=\"old entry\"\r\n";
  writeFile(path, old);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  {
    const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
  ::clear();
  for (int i = 0; i < 20000; ++i)
    ASSERT_EQ(::append(("another word " + std::to_string(i)).c_str()), 1);
  EXPECT_EQ(inChild([&] { return ::makeLexorn(path.c_str(), "") == -1 ? 0 : 1; }, true), 0)
      << "about 600 KiB do not fit";
  EXPECT_TRUE(readFile(path) == old) << "the old file is whole";

  ASSERT_EQ(unlink((disk + "/filler").c_str()), 0);
  EXPECT_EQ(inChild([&] { return ::makeLexorn(path.c_str(), "") == 20000 ? 0 : 1; }, true), 0);
  std::string longer = "[word]\r\n";
  for (int i = 0; i < 20000; ++i)
    longer += std::to_string(i) + "=\"another word " + std::to_string(i) + "\"\r\n";
  EXPECT_TRUE(readFile(path) == longer) << "the longer text";
  SetUp();
  EXPECT_EQ(inChild([&] { return make(path) == 2 ? 0 : 1; }, true), 0);
  EXPECT_EQ(readFile(path), kNew) << "cut to the shorter text";
  EXPECT_EQ(namesIn(locked), Names{"words.ini"});
  chmod(locked.c_str(), 0755);
}

// A kernel setting for one test, put back as it was on every path.
// A kernel setting for the length of a test, put back as it was.  The
// settings are the whole machine's, and test programs run side by side:
// while one is changed, a lock on a file keeps every other test process that
// changes one waiting.
class Sysctl {
public:
  Sysctl(const std::string &name, const std::string &value)
      : path_("/proc/sys/" + name), saved_(readFile(path_)) {
    if (held_++ == 0) {
      lock_ = ::open("/tmp/lexorn-tests-sysctl.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      flock(lock_, LOCK_EX);
    }
    std::ofstream(path_) << value;
    set_ = readFile(path_) == value + "\n";
  }
  ~Sysctl() {
    std::ofstream(path_) << saved_;
    if (--held_ == 0)
      ::close(lock_);
  }
  Sysctl(const Sysctl &) = delete;
  Sysctl &operator=(const Sysctl &) = delete;
  bool set() const { return set_; }

private:
  std::string path_, saved_;
  bool set_ = false;
  static inline int held_ = 0; // the settings this process holds changed
  static inline int lock_ = -1;
};

constexpr uid_t kNobody = 65534;

// A user who owns a folder swaps, as fast as it can, the name the root host
// writes between its own file and a link to a root file it may not read.
// The root file never changes hands or mode, whichever the host meets.
TEST_F(Replacement, SwappedNamesNeverGiveAFileAway) {
  LEXORN_REQUIRE_ROOT();
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string secret = dir.file("secret.ini");
  writeFile(secret, kOld);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chown(shared.c_str(), kNobody, kNobody), 0);
  const std::string path = shared + "/out.ini", other = shared + "/other";
  writeFile(path, kOld);
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink(secret.c_str(), other.c_str()), 0);
  ASSERT_EQ(lchown(other.c_str(), kNobody, kNobody), 0);
  std::fflush(nullptr);
  const pid_t racer = fork();
  if (racer == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(100);
    for (;;)
      syscall(SYS_renameat2, AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  }
  int changed = 0;
  for (int i = 0; i < 4000 && changed == 0; ++i) {
    make(path);
    struct stat status {};
    changed = stat(secret.c_str(), &status) != 0 || status.st_uid != 0 ||
              (status.st_mode & 07777) != 0600;
  }
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
  EXPECT_EQ(changed, 0) << "the root file was given away or opened up";
}

// In a sticky folder with the kernel's protections on, as a stock system
// has them, a file or FIFO that another user planted is refused, as fopen()
// is refused; the host's own files are written as ever.
TEST_F(Replacement, PlantedFilesInStickyFoldersAreRefused) {
  LEXORN_REQUIRE_ROOT();
  const Sysctl regular("fs/protected_regular", "2"), fifos("fs/protected_fifos", "1");
  ASSERT_TRUE(regular.set() && fifos.set());
  const std::string sticky = dir.file("tmp");
  ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string planted = sticky + "/planted.ini", fifo = sticky + "/planted.fifo";
  writeFile(planted, kOld);
  ASSERT_EQ(chown(planted.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chown(fifo.c_str(), kNobody, kNobody), 0);
  for (const std::string &target : {planted, fifo}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(inChild([&] {
                alarm(10); // a FIFO that is opened waits for a reader
                return make(target) == -1 ? 0 : 1;
              }),
              0);
  }
  struct stat status {};
  ASSERT_EQ(stat(planted.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(readFile(planted), kOld);
  const std::string own = sticky + "/own.ini";
  EXPECT_EQ(make(own), 2) << "a new file";
  EXPECT_EQ(make(own), 2) << "the host's own file";
  EXPECT_EQ(readFile(own), kNew);
  EXPECT_EQ(namesIn(sticky), (Names{"own.ini", "planted.fifo", "planted.ini"}));
}

// A folder's default ACL does not open the new file to a user whom the old
// file kept out.
TEST_F(Replacement, DefaultAclOfTheFolderOpensNothing) {
  LEXORN_REQUIRE_ROOT();
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.file("acl");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rw " + folder).c_str()), 0) << "needs setfacl";
  const std::string path = folder + "/out.ini";
  writeFile(path, kOld);
  ASSERT_EQ(std::system(("setfacl -b " + path).c_str()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  auto nobodyReads = [&] {
    return inChild([&] { return ::open(path.c_str(), O_RDONLY) >= 0 ? 1 : 0; }, true);
  };
  ASSERT_EQ(nobodyReads(), 0);
  EXPECT_EQ(make(path), 2);
  EXPECT_EQ(readFile(path), kNew);
  EXPECT_EQ(nobodyReads(), 0);
  EXPECT_EQ(modeOf(path) & 07777, 0640u);
  EXPECT_EQ(listxattr(path.c_str(), nullptr, 0), 0) << "no ACL on the new file";
}

// However a path names a descriptor, it is that descriptor: written at its
// offset, or at its end when it was opened for appending, and the limit on
// a file's size is checked against that end.
TEST_F(Replacement, DescriptorPathsAnySpelling) {
  const std::string path = dir.file("out.txt");
  for (const std::string spelling :
       {"/dev/fd//", "/dev/fd/./", "//dev/fd/", "/proc/self/./fd/", "/proc/self/fd/../fd/"}) {
    SCOPED_TRACE(spelling);
    writeFile(path, "head\n");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(descriptor, 0);
    const Identity before = identityOf(path);
    EXPECT_EQ(make(spelling + std::to_string(descriptor)), 2);
    ::close(descriptor);
    EXPECT_EQ(identityOf(path).inode, before.inode);
    EXPECT_EQ(readFile(path), std::string("head\n") + kNew);
  }
  EXPECT_EQ(namesIn(dir.path()), Names{"out.txt"});

  const std::string head(1000, 'h');
  writeFile(path, head);
  const int result = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const rlimit limit{1010, 1010}; // room for 10 of the text's 43 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    return make("/dev/fd/" + std::to_string(descriptor)) == -1 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(path), head) << "nothing of the text past the limit";
}

// What is done to the file while its text is written (a new mode, a second
// link, an attribute) is still there afterwards.
TEST_F(Replacement, ChangesMadeDuringTheWriteStay) {
  struct Case {
    const char *name;
    std::function<void(const std::string &path)> change;
    std::function<void(const std::string &path)> check;
  };
  const Case cases[] = {
      {"new mode", [](const std::string &path) { chmod(path.c_str(), 0600); },
       [](const std::string &path) { EXPECT_EQ(modeOf(path) & 07777, 0600u); }},
      {"second link", [](const std::string &path) { link(path.c_str(), (path + ".2").c_str()); },
       [](const std::string &path) {
         EXPECT_EQ(identityOf(path).inode, identityOf(path + ".2").inode);
         EXPECT_EQ(identityOf(path).links, 2u);
       }},
      {"attribute",
       [](const std::string &path) { setxattr(path.c_str(), "user.origin", "kept", 4, 0); },
       [](const std::string &path) {
         EXPECT_EQ(identityOf(path).attributes, "user.origin=kept;");
       }},
  };
  const std::string padding(40, 'p');
  for (int i = 0; i < 500000; ++i)
    ASSERT_EQ(::append(("a" + std::to_string(i) + padding).c_str()), 1);
  int number = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.file("case" + std::to_string(number++));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/out.ini";
    writeFile(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // The change comes once the temporary file is there.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    std::thread changer([&] {
      alignas(inotify_event) char events[4096];
      if (::read(watch, events, sizeof events) > 0)
        c.change(path);
    });
    const long written = make(path);
    changer.join();
    ::close(watch);
    EXPECT_EQ(written, 500000 + 3 - 1);
    c.check(path);
    const std::string text = readFile(path);
    EXPECT_EQ(text.compare(0, 21, "[word]\r\n0=\"apple\"\r\n1="), 0);
  }
}

// A symbolic link to nowhere gets its file, as from fopen(); inode flags of
// a replaced file stay.
TEST_F(Replacement, DanglingLinksAndInodeFlags) {
  ASSERT_EQ(symlink("made.ini", dir.file("link.ini").c_str()), 0);
  EXPECT_EQ(make(dir.file("link.ini")), 2);
  EXPECT_EQ(readFile(dir.file("made.ini")), kNew);
  EXPECT_TRUE(S_ISLNK(modeOf(dir.file("link.ini"))));

  const std::string path = dir.file("flags.ini");
  writeFile(path, kOld);
  auto flagsOf = [](const std::string &file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY);
    int flags = -1;
    if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0)
      flags = -1;
    ::close(descriptor);
    return flags;
  };
  int flags = flagsOf(path);
  if (flags < 0)
    GTEST_SKIP() << "no inode flags on this file system";
  flags |= FS_NODUMP_FL | FS_NOATIME_FL;
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(ioctl(descriptor, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
  ::close(descriptor);
  EXPECT_EQ(make(path), 2);
  EXPECT_EQ(readFile(path), kNew);
  EXPECT_EQ(flagsOf(path), flags);
}

// A write that fails part-way through a file written in place leaves the
// old file byte for byte: the text went to a private copy first.
TEST_F(Replacement, FailedWriteInPlaceLeavesTheOldFile) {
  const std::string path = dir.file("linked.ini");
  std::string old = "[word]\r\n";
  for (int i = 0; i < 5000; ++i)
    old += std::to_string(i) + "=\"old entry\"\r\n";
  writeFile(path, old);
  ASSERT_EQ(link(path.c_str(), dir.file("second.ini").c_str()), 0);
  for (int i = 0; i < 20000; ++i)
    ASSERT_EQ(::append(("another word " + std::to_string(i)).c_str()), 1);
  wordList().tuning().writeBufferBytes = 4096;
  faults::plan().writesBeforeFailure = 3;
  const long written = ::makeLexorn(path.c_str(), "");
  faults::reset();
  wordList().tuning() = ListTuning{};
  EXPECT_EQ(written, -1);
  EXPECT_TRUE(readFile(path) == old) << "the old file is whole";
  EXPECT_EQ(identityOf(path).links, 2u);
  EXPECT_EQ(namesIn(dir.path()), (Names{"linked.ini", "second.ini"}));
}

// Runs `work` in a child as `user` (and the same group), keeping root as the
// saved user, so that the child's own children may still become another
// user.
template <typename Work> int inChildAs(uid_t user, Work work) {
  return inChild([&] {
    if (setresgid(user, user, 0) != 0 || setresuid(user, user, 0) != 0)
      return 100;
    return work();
  });
}

// Makes a symbolic link as `nobody`, from a process that is root or keeps
// root as its saved user.
bool linkAsNobody(const std::string &to, const std::string &at) {
  return runInChild([&] {
           return setresuid(0, 0, 0) == 0 && setgid(65534) == 0 && setuid(65534) == 0 &&
                          symlink(to.c_str(), at.c_str()) == 0
                      ? 0
                      : 1;
         }).status == 0;
}

// A link that another user plants in a shared folder, leading to one of the
// process's descriptors, is opened by the system as fopen() would open it: a
// socket cannot be, and a host's own database behind a link of another user
// in a sticky folder is refused.  Nothing reaches either.
TEST_F(Replacement, PlantedLinkToADescriptorIsOpenedByTheSystem) {
  LEXORN_REQUIRE_ROOT();
  const std::string shared = dir.file("pub");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string planted = shared + "/report.ini";
  for (const char *protection : {"0", "1"}) {
    SCOPED_TRACE(std::string("fs.protected_symlinks=") + protection);
    const Sysctl setting("fs/protected_symlinks", protection);
    ASSERT_TRUE(setting.set());
    int client[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, client), 0);
    unlink(planted.c_str());
    ASSERT_TRUE(linkAsNobody("/proc/self/fd/" + std::to_string(client[0]), planted));
    EXPECT_EQ(make(planted), -1) << "a socket cannot be opened by its path";
    char byte = 0;
    EXPECT_EQ(recv(client[1], &byte, 1, MSG_DONTWAIT), -1) << "the client read the list";
    ::close(client[0]);
    ::close(client[1]);
  }

  const Sysctl setting("fs/protected_symlinks", "1");
  ASSERT_TRUE(setting.set());
  const std::string database = dir.file("private.ini");
  writeFile(database, kOld);
  ASSERT_EQ(chmod(database.c_str(), 0600), 0);
  const int held = ::open(database.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  unlink(planted.c_str());
  ASSERT_TRUE(linkAsNobody("/proc/self/fd/" + std::to_string(held), planted));
  EXPECT_EQ(make(planted), -1);
  ::close(held);
  EXPECT_EQ(readFile(database), kOld);
}

// A thread cancelled as its write fails ends at its next cancellation point
// after the call: the clean-up acts on no cancel, so the process goes on,
// and the temporary file is gone.
TEST_F(Replacement, CancelAsTheWriteFailsEndsOnlyTheThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer takes the unwind of a cancelled thread for a stack overflow";
#endif
  const std::string existing = dir.file("existing.ini"), linked = dir.file("linked.ini");
  writeFile(existing, kOld);
  writeFile(linked, kOld);
  ASSERT_EQ(link(linked.c_str(), dir.file("second.ini").c_str()), 0);
  for (const std::string &path : {dir.file("new.ini"), existing, linked}) {
    SCOPED_TRACE(path);
    static std::string target;
    target = path;
    const int result = inChild([] {
      faults::plan().writesBeforeFailure = 0;
      faults::plan().whenWriteFails = [] { pthread_cancel(pthread_self()); };
      pthread_t thread;
      pthread_create(
          &thread, nullptr,
          [](void *) -> void * {
            const bool failed = ::makeLexorn(target.c_str(), "a") == -1;
            pthread_testcancel();
            static int notFailed = 0;
            return failed ? nullptr : &notFailed;
          },
          nullptr);
      void *result = nullptr;
      pthread_join(thread, &result);
      return result == PTHREAD_CANCELED ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "128 and more: the process ended by a signal";
    EXPECT_EQ(namesIn(dir.path()), (Names{"existing.ini", "linked.ini", "second.ini"}));
  }
  EXPECT_EQ(readFile(existing), kOld);
  EXPECT_EQ(readFile(linked), kOld);
}

// What the old file's owner does to it while the new file is synced (a new
// mode, a second link) is what it is after the call: the new file takes the
// mode, and a file with a second link is written in place after all.
TEST_F(Replacement, ChangesDuringTheSyncStay) {
  const std::string path = dir.file("words.ini"), second = dir.file("second.ini");
  struct Case {
    const char *name;
    std::function<void()> change;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"chmod 600", [&] { chmod(path.c_str(), 0600); },
       [&] { EXPECT_EQ(modeOf(path) & 07777, 0600u); }},
      {"a second link", [&] { link(path.c_str(), second.c_str()); },
       [&] { EXPECT_EQ(readFile(second), kNew); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(second.c_str());
    writeFile(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const syncs::Watch watch;
    bool changed = false;
    syncs::hooks().beforeDataSync = [&](int) {
      if (!changed)
        c.change();
      changed = true;
      return 0;
    };
    EXPECT_EQ(make(path), 2);
    EXPECT_TRUE(changed);
    EXPECT_EQ(readFile(path), kNew);
    c.check();
  }
}

// The text goes straight into a target with a second link where its own
// blocks hold it but a private copy beside it would not fit.
TEST_F(Replacement, InPlaceWithoutRoomForAPrivateCopy) {
  LEXORN_REQUIRE_ROOT();
  const std::string disk = dir.file("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const SmallDisk small(disk, "size=30m");
  ASSERT_TRUE(small.mounted()) << std::strerror(errno);
  const std::string path = disk + "/words.ini", second = disk + "/second.ini";
  auto fill = [](char letter) {
    ::clear();
    const std::string tail(16, letter);
    for (int i = 0; i < 700000; ++i)
      ASSERT_EQ(::append((std::to_string(i) + tail).c_str()), 1);
  };
  fill('x');
  ASSERT_EQ(::makeLexorn(path.c_str(), ""), 700000);
  ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
  const std::string before = readFile(path);
  ASSERT_GT(before.size(), std::size_t{20} << 20);
  fill('y');
  EXPECT_EQ(::makeLexorn(path.c_str(), ""), 700000) << "a second copy does not fit";
  const std::string after = readFile(second);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.find('x'), std::string::npos);
  EXPECT_EQ(namesIn(disk), (Names{"second.ini", "words.ini"}));
}

bool isFolder(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

// A folder sync that fails is a failure, though the new text is in place.
TEST_F(Replacement, FailedFolderSyncIsReported) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replaced" : "new");
    const std::string path = dir.file("words.ini");
    unlink(path.c_str());
    if (existed)
      writeFile(path, kOld);
    const syncs::Watch watch;
    syncs::hooks().beforeSync = [](int descriptor) { return isFolder(descriptor) ? EIO : 0; };
    EXPECT_EQ(make(path), -1);
    EXPECT_EQ(readFile(path), kNew) << "the move came before the folder's sync";
    EXPECT_EQ(namesIn(dir.path()), Names{"words.ini"});
  }
}

// A folder that its user may enter and write but not read cannot be opened
// for a sync of its own: its file system is synced instead.
TEST_F(Replacement, UnreadableFolderIsSyncedThroughItsFileSystem) {
  LEXORN_REQUIRE_ROOT();
  const std::string folder = dir.file("drop");
  ASSERT_EQ(mkdir(folder.c_str(), 0333), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = folder + "/words.ini";
  EXPECT_EQ(inChild(
                [&] {
                  const syncs::Watch watch;
                  return make(path) == 2 && syncs::hooks().fileSystemSyncs == 1 ? 0 : 1;
                },
                true),
            0);
  EXPECT_EQ(readFile(path), kNew);
}

// With the kernel's own default, fs.protected_symlinks=0, another user
// plants a link at a name that was free at the look, as the new file is
// synced.  The link is replaced where the folder lets the writer do so, and
// the call fails where it does not; the file behind the link is never
// written.
TEST_F(Replacement, ANameThatAppearsIsNeverWrittenThrough) {
  LEXORN_REQUIRE_ROOT();
  const Sysctl setting("fs/protected_symlinks", "0");
  ASSERT_TRUE(setting.set());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string victim = dir.file("victim.ini");
  writeFile(victim, kOld);
  ASSERT_EQ(chown(victim.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
  struct Case {
    const char *name;
    mode_t folderMode;
    uid_t writer;
    long result;
  };
  const Case cases[] = {
      {"a folder open to all: the link is replaced", 0777, 0, 2},
      {"a sticky folder: the link stays, nothing is written", 01777, 12345, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    static std::string folder;
    folder = dir.file(std::to_string(c.folderMode));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    static std::string victimPath;
    victimPath = victim;
    const long result = inChildAs(c.writer, [] {
      const syncs::Watch watch;
      bool planted = false;
      syncs::hooks().beforeDataSync = [&](int) {
        if (!planted)
          planted = linkAsNobody(victimPath, folder + "/words.ini");
        return 0;
      };
      const long written = ::makeLexorn((folder + "/words.ini").c_str(), "a");
      return !planted ? 101 : written == 2 ? 2 : written == -1 ? 3 : 102;
    });
    EXPECT_EQ(result, c.result == 2 ? 2 : 3);
    EXPECT_EQ(readFile(victim), kOld) << "written through the planted link";
    struct stat status {};
    ASSERT_EQ(lstat((folder + "/words.ini").c_str(), &status), 0);
    EXPECT_EQ(S_ISREG(status.st_mode), c.result == 2);
    EXPECT_EQ(namesIn(folder), Names{"words.ini"});
  }
}

} // namespace
} // namespace lexorn::testing
