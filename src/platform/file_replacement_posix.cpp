#include "file_replacement.h"

#include "system_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace lexorn {

namespace {

constexpr int kMostLinksFollowed = 40;

bool startsWith(const char *text, const char *head) {
  return std::strncmp(text, head, std::strlen(head)) == 0;
}

// The number N of "N" followed by nothing, or -1.
int numberIn(const char *text) {
  if (*text < '0' || *text > '9')
    return -1;
  char *end = nullptr;
  const long number = std::strtol(text, &end, 10);
  return *end == '\0' && number <= INT_MAX ? static_cast<int>(number) : -1;
}

// The descriptor that a path names in the system's descriptor folders, or -1.
int descriptorNamedBy(const char *path) {
  if (std::strcmp(path, "/dev/stdin") == 0)
    return 0;
  if (std::strcmp(path, "/dev/stdout") == 0)
    return 1;
  if (std::strcmp(path, "/dev/stderr") == 0)
    return 2;
  for (const char *folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"})
    if (startsWith(path, folder))
      return numberIn(path + std::strlen(folder));
  char own[48];
  std::snprintf(own, sizeof own, "/proc/%ld/fd/", static_cast<long>(getpid()));
  if (startsWith(path, own))
    return numberIn(path + std::strlen(own));
  return -1;
}

// What a path leads to through its chain of symbolic links: the descriptor
// it names, or a link kept by the kernel in /proc (another process's
// descriptor, a process's root or files), whose name is no file's name.
struct LinkChain {
  int descriptor = -1;
  bool throughProc = false;
};

LinkChain followLinks(const char *path) {
  LinkChain chain;
  char current[PATH_MAX];
  if (std::strlen(path) >= sizeof current)
    return chain;
  std::strcpy(current, path);
  for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
    chain.descriptor = descriptorNamedBy(current);
    if (chain.descriptor >= 0)
      return chain;
    struct stat status;
    if (lstat(current, &status) != 0 || !S_ISLNK(status.st_mode))
      return chain;
    if (startsWith(current, "/proc/"))
      chain.throughProc = true;
    char link[PATH_MAX];
    const ssize_t bytes = readlink(current, link, sizeof link - 1);
    if (bytes < 0)
      return chain;
    link[bytes] = '\0';
    if (link[0] == '/') {
      std::strcpy(current, link);
    } else {
      // Relative to the folder that holds the link.
      char *slash = std::strrchr(current, '/');
      const std::size_t folder =
          slash == nullptr ? 0 : static_cast<std::size_t>(slash - current) + 1;
      if (folder + static_cast<std::size_t>(bytes) >= sizeof current)
        return chain;
      std::memcpy(current + folder, link, static_cast<std::size_t>(bytes) + 1);
    }
  }
  return chain;
}

bool inGroup(gid_t group) {
  if (group == getegid())
    return true;
  gid_t groups[NGROUPS_MAX];
  const int count = getgroups(NGROUPS_MAX, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == group)
      return true;
  return false;
}

// Whether a new file of this process can be given the old file's owner.
bool mayGiveOwner(const struct stat &status) {
  return geteuid() == 0 || (status.st_uid == geteuid() && inGroup(status.st_gid));
}

// Extended attributes, and with them ACLs and security labels, which a new
// file would not have.
bool hasAttributes(const char *path) {
#if defined(__linux__)
  return listxattr(path, nullptr, 0) > 0;
#else
  (void)path;
  return false;
#endif
}

} // namespace

bool FileReplacement::inspectAndStart(const char *path) {
  const LinkChain chain = followLinks(path);
  if (chain.descriptor >= 0) {
    if (!file_.openDescriptor(chain.descriptor) || !file_.reserve(size_))
      return fail(file_.error());
    cutAtEnd_ = false;
    return true;
  }
  struct stat status;
  if (stat(path, &status) != 0) {
    struct stat link;
    const bool missing = errno == ENOENT && lstat(path, &link) != 0;
    // A link to nowhere gets its file created in place, as fopen() would;
    // any other failure is the in-place open's to report.
    if (!keepPath(path))
      return false;
    return missing ? startTemporary() : startInPlace();
  }
  if (S_ISDIR(status.st_mode))
    return fail(EISDIR);
  if (!S_ISREG(status.st_mode) || chain.throughProc)
    return keepPath(path) && startInPlace();

  // The replacement must not get past a file the process may not write.
  {
    OutputFile probe;
    if (!probe.openExisting(path))
      return fail(probe.error());
    probe.close();
  }
  char resolved[PATH_MAX];
  struct stat link;
  const bool isLink = lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
  if (isLink && realpath(path, resolved) == nullptr)
    return keepPath(path) && startInPlace();
  if (!keepPath(isLink ? resolved : path))
    return false;
  targetExisted_ = true;
  owner_ = status.st_uid;
  group_ = status.st_gid;
  mode_ = status.st_mode & 07777;
  if (status.st_nlink > 1 || !mayGiveOwner(status) || hasAttributes(target_))
    return startInPlace();
  return startTemporary();
}

// Only now, with every byte written, may the file be what the old one was:
// until here nobody but this process could open it.  The owner first, since
// changing it may clear the set-id bits.
bool FileReplacement::keepIdentity() {
  const int descriptor = file_.descriptor();
  struct stat status;
  if (fstat(descriptor, &status) != 0)
    return fail(errno);
  if ((status.st_uid != owner_ || status.st_gid != group_) &&
      fchown(descriptor, owner_, group_) != 0)
    return fail(errno);
  return fchmod(descriptor, static_cast<mode_t>(mode_)) == 0 || fail(errno);
}

FileReplacement::Move FileReplacement::moveOverTarget() {
  if (std::rename(temporary_, target_) == 0)
    return Move::moved;
  fail(errno);
  const int refused = error_;
  // A sticky folder refuses to rename over another user's file, and a
  // mounted-over target cannot be renamed over; either still takes writes.
  return refused == EPERM || refused == EACCES || refused == EBUSY ? Move::targetKept
                                                                   : Move::failed;
}

} // namespace lexorn
