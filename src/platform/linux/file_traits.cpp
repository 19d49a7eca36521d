/*
 * Queries and changes open files through their descriptors: extended attributes, inode flags,
 * block reservation, write-back, cloning and a move that refuses to replace. FileReplacement uses
 * several of these to give a temporary file the old one's traits and then put it in place. Several
 * functions count a feature the file system lacks as success, so that the caller carries on.
 */
#include "platform/file_traits.h"

#include "platform/memory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lexorn::traits {

bool hasAttributes(int descriptor) { return flistxattr(descriptor, nullptr, 0) > 0; }

// Single removals may fail unnoticed; the listing at the end decides, so one attribute left over
// gives false.
bool dropAttributes(int descriptor) {
  const ssize_t bytes = flistxattr(descriptor, nullptr, 0);
  if (bytes <= 0)
    return true;
  char *names = static_cast<char *>(allocateBytes(static_cast<std::size_t>(bytes)));
  if (names == nullptr)
    return false;
  const ssize_t got = flistxattr(descriptor, names, static_cast<std::size_t>(bytes));
  // The names are packed, each ending in a zero byte: for "user.a" and "user.b", `at` goes 0, 7,
  // 14. A failed listing gives -1 and skips the loop.
  for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
    fremovexattr(descriptor, names + at);
  freeBytes(names);
  return flistxattr(descriptor, nullptr, 0) == 0;
}

bool copyInodeFlags(int from, int to) {
  int wanted = 0, present = 0;
  const bool known = ioctl(from, FS_IOC_GETFLAGS, &wanted) == 0;
  if (!known)
    return true; // a file system without flags
  // A target without flags matches only a source that has none set.
  if (ioctl(to, FS_IOC_GETFLAGS, &present) != 0)
    return wanted == 0;
  if (present == wanted)
    return true;
  // Read back, since success of the set call alone does not prove that every flag was kept.
  return ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 && ioctl(to, FS_IOC_GETFLAGS, &present) == 0 &&
         present == wanted;
}

bool reserveBlocks(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  return fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                   static_cast<off_t>(bytes)) == 0 ||
         errno == EOPNOTSUPP || errno == ENOSYS;
}

namespace {
constexpr unsigned long kBtrfs = 0x9123683EUL;

// The bytes from `start` for `bytes` that lie in blocks shared with another
// file; 0 where the system cannot tell.
std::uint64_t sharedBytes(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  constexpr unsigned kExtentsAtOnce = 32;
  alignas(fiemap) unsigned char room[sizeof(fiemap) + kExtentsAtOnce * sizeof(fiemap_extent)];
  auto *map = reinterpret_cast<fiemap *>(room);
  const std::uint64_t end = start + bytes;
  std::uint64_t shared = 0;
  for (std::uint64_t at = start; at < end;) {
    std::memset(room, 0, sizeof room);
    map->fm_start = at;
    map->fm_length = end - at;
    map->fm_extent_count = kExtentsAtOnce;
    if (ioctl(descriptor, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
      return shared;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent &extent = map->fm_extents[i];
      const std::uint64_t first = extent.fe_logical, last = first + extent.fe_length;
      // Only the part inside the range counts: for 4096 to 12288, a shared extent from 0 to 8192
      // adds 4096.
      const std::uint64_t from = std::max(first, at), to = std::min(last, end);
      if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0 && to > from)
        shared += to - from;
      // The next request starts where the last extent ended, so files with more than 32 extents
      // are read in rounds.
      at = std::max(at, last);
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0)
        return shared;
    }
  }
  return shared;
}
} // namespace

// Btrfs writes shared blocks to a new place, so overwriting them needs that much free space: 8 MiB
// shared with 1024 free blocks of 4096 bytes gives false.
bool overwriteFits(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  struct statfs system {};
  if (fstatfs(descriptor, &system) != 0 || static_cast<unsigned long>(system.f_type) != kBtrfs)
    return true;
  const std::uint64_t shared = sharedBytes(descriptor, start, bytes);
  struct statvfs space {};
  return shared == 0 || fstatvfs(descriptor, &space) != 0 ||
         static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= shared;
}

void startWriteBack(int descriptor, std::uint64_t start, std::uint64_t bytes) {
  sync_file_range(descriptor, static_cast<off_t>(start), static_cast<off_t>(bytes),
                  SYNC_FILE_RANGE_WRITE);
}

int moveWithoutReplacing(int folder, const char *from, const char *to) {
  if (syscall(SYS_renameat2, folder, from, folder, to, RENAME_NOREPLACE) == 0)
    return 0;
  // Other errors, such as EEXIST, go back to the caller, which handles them itself.
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // A file system that cannot refuse to replace: a hard link can.
  if (linkat(folder, from, folder, to, 0) != 0)
    return errno;
  // The link comes first, so a taken `to` fails with `from` still in place.
  unlinkat(folder, from, 0);
  return 0;
}

int syncFileSystem(int descriptor) { return syncfs(descriptor); }

bool cloneInto(int to, int from) { return ioctl(to, FICLONE, from) == 0; }

} // namespace lexorn::traits
