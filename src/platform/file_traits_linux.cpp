/*
 * Does the Linux-specific work on files through descriptors and keeps no state between calls. When
 * a file is replaced, the old one is checked for extended attributes, the new one is stripped of
 * its own and given the old inode flags, and only then is it moved. A missing kernel or file
 * system feature is mostly turned into a plain answer or another route.
 */
#include "file_traits.h"

#include "memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lexorn::traits {

bool hasAttributes(int descriptor) { return flistxattr(descriptor, nullptr, 0) > 0; }

bool dropAttributes(int descriptor) {
  const ssize_t bytes = flistxattr(descriptor, nullptr, 0);
  if (bytes <= 0)
    return true;
  char *names = static_cast<char *>(allocateBytes(static_cast<std::size_t>(bytes)));
  if (names == nullptr)
    return false;
  const ssize_t got = flistxattr(descriptor, names, static_cast<std::size_t>(bytes));
  // The list holds names end to end, each with its NUL: for "user.a" and "user.b", `at` goes 0, 7,
  // 14.
  for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
    fremovexattr(descriptor, names + at);
  freeBytes(names);
  // Single removals may fail unnoticed above; this second listing decides.
  return flistxattr(descriptor, nullptr, 0) == 0;
}

bool copyInodeFlags(int from, int to) {
  int wanted = 0, present = 0;
  const bool known = ioctl(from, FS_IOC_GETFLAGS, &wanted) == 0;
  if (!known)
    return true; // a file system without flags
  if (ioctl(to, FS_IOC_GETFLAGS, &present) != 0)
    return wanted == 0;
  if (present == wanted)
    return true;
  // Read back, since a file system may accept the call yet drop some flags.
  return ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 && ioctl(to, FS_IOC_GETFLAGS, &present) == 0 &&
         present == wanted;
}

bool reserveBlocks(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  return fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                   static_cast<off_t>(bytes)) == 0 ||
         errno == EOPNOTSUPP || errno == ENOSYS;
}

void startWriteBack(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  sync_file_range(descriptor, static_cast<off_t>(start), static_cast<off_t>(bytes),
                  SYNC_FILE_RANGE_WRITE);
}

int moveWithoutReplacing(int folder, const char *from, const char *to) {
  if (syscall(SYS_renameat2, folder, from, folder, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // A file system that cannot refuse to replace: a hard link can.
  if (linkat(folder, from, folder, to, 0) != 0)
    return errno;
  // The link comes first, so the file has a name throughout.
  unlinkat(folder, from, 0);
  return 0;
}

int syncFileSystem(int descriptor) { return syncfs(descriptor); }

bool cloneInto(int to, int from) { return ioctl(to, FICLONE, from) == 0; }

} // namespace lexorn::traits
