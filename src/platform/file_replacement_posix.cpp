#include "file_replacement.h"

#include "cancellation_held.h"
#include "file_traits.h"
#include "input_file.h"
#include "memory.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexorn {

namespace {

constexpr int kMostLinksFollowed = 40;
// A name that keeps changing between the look and the open is looked at
// again, a few times.
constexpr int kLookups = 4;

// Opens the folder that holds the last name of `path` (the first `bytes`
// bytes of it; none: the current folder), relative to `base`.  Readable
// where it may be, so that it can be synced after a move.
int openFolder(int base, const char *path, std::size_t bytes) {
  char *folder = static_cast<char *>(allocateBytes(bytes + 2));
  if (folder == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  if (bytes == 0)
    folder[bytes++] = '.';
  else
    std::memcpy(folder, path, bytes);
  folder[bytes] = '\0';
  int opened = openat(base, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  if (opened < 0 && errno == EACCES)
    opened = openat(base, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  const int error = errno;
  freeBytes(folder);
  errno = error;
  return opened;
}

// Where the last name of a path begins: after its last slash.
std::size_t nameStart(const char *path, std::size_t bytes) {
  while (bytes != 0 && path[bytes - 1] != '/')
    --bytes;
  return bytes;
}

// The descriptor of this process that the symbolic link `name` in `folder`
// leads to, through any chain of links, or -1.  It only tells whether the
// path is the caller's descriptor (/dev/stdout, /dev/fd/N, however spelled);
// what is written is decided on what the system opens.
int descriptorAtEnd(int folder, const char *name) {
  char *link = static_cast<char *>(allocateBytes(PATH_MAX));
  if (link == nullptr)
    return -1;
  int descriptor = -1;
  int current = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  const char *at = name;
  for (int hop = 0; hop < kMostLinksFollowed && current >= 0; ++hop) {
    descriptor = traits::ownDescriptorNamed(current, at);
    struct stat status;
    if (descriptor >= 0 || traits::inKernelFolder(current) ||
        fstatat(current, at, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
      break;
    const ssize_t bytes = readlinkat(current, at, link, PATH_MAX - 1);
    if (bytes <= 0)
      break;
    link[bytes] = '\0';
    const std::size_t start = nameStart(link, static_cast<std::size_t>(bytes));
    const int next = openFolder(current, link, start);
    close(current);
    current = next;
    at = link + start;
    if (*at == '\0')
      break;
  }
  if (current >= 0)
    close(current);
  freeBytes(link);
  return descriptor;
}

bool inGroup(gid_t group) {
  if (group == getegid())
    return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0)
    return false;
  gid_t *groups = static_cast<gid_t *>(allocateBytes(sizeof(gid_t) * static_cast<unsigned>(count)));
  if (groups == nullptr)
    return false;
  const int got = getgroups(count, groups);
  bool found = false;
  for (int i = 0; i < got && !found; ++i)
    found = groups[i] == group;
  freeBytes(groups);
  return found;
}

// Whether a new file of this process can be what the old one is without
// being given to anybody: the same owner, and a group it may hand on.
bool mayReplace(const struct stat &status, int descriptor) {
  return status.st_nlink == 1 && status.st_uid == geteuid() &&
         (geteuid() == 0 || inGroup(status.st_gid)) && !traits::hasAttributes(descriptor);
}

} // namespace

bool FileReplacement::inspectAndStart(const char *path) {
  const std::size_t bytes = std::strlen(path);
  const std::size_t start = nameStart(path, bytes);
  if (start == bytes) {
    // "folder/": never a file; the system says what it is.
    const int opened = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (opened < 0)
      return fail(errno);
    close(opened);
    return fail(EISDIR);
  }
  folder_ = openFolder(AT_FDCWD, path, start);
  if (folder_ < 0)
    return fail(errno);
  if (!keepName(path + start, bytes - start))
    return false;

  for (int lookup = 0; lookup < kLookups; ++lookup) {
    struct stat status;
    if (fstatat(folder_, target_, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        return fail(errno);
      return startTemporary();
    }
    if (S_ISLNK(status.st_mode)) {
      const int descriptor = descriptorAtEnd(folder_, target_);
      if (descriptor >= 0) {
        if (!file_.openDescriptor(descriptor) || !file_.reserve(size_))
          return fail(file_.error());
        return true;
      }
      throughLink_ = true;
      return startInPlace();
    }
    if (S_ISDIR(status.st_mode))
      return fail(EISDIR);
    if (!S_ISREG(status.st_mode))
      return startInPlace();

    // The file that will be written, open from here on.  O_CREAT, never
    // O_EXCL: the kernel refuses it a planted file in a sticky folder, as it
    // refuses fopen(); O_NOFOLLOW: a link put there meanwhile is looked at
    // again.
    bool created = false;
    if (!held_.openAt(folder_, target_, false, created)) {
      if (held_.error() == ELOOP)
        continue;
      return fail(held_.error());
    }
    struct stat opened;
    if (fstat(held_.descriptor(), &opened) != 0)
      return fail(errno);
    createdInPlace_ = created;
    device_ = static_cast<std::uint64_t>(opened.st_dev);
    inode_ = static_cast<std::uint64_t>(opened.st_ino);
    if (!S_ISREG(opened.st_mode))
      return startInPlace();
    targetExisted_ = !created;
    if (created || !mayReplace(opened, held_.descriptor()))
      return startInPlace();
    return startTemporary();
  }
  return fail(ELOOP);
}

bool FileReplacement::createFile(const char *name, bool privately) {
  if (!file_.createAt(folder_, name, privately ? 0600 : 0666))
    return false;
  if (temporaryReader_ >= 0)
    close(temporaryReader_);
  temporaryReader_ = fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 0);
  return true;
}

bool FileReplacement::openInPlace() {
  if (held_.isOpen()) {
    file_.take(held_);
    return true;
  }
  // As fopen() opens it: through a link, creating what is missing.
  if (!file_.openAt(folder_, target_, true, createdInPlace_))
    return false;
  struct stat status;
  if (createdInPlace_ && fstat(file_.descriptor(), &status) == 0) {
    device_ = static_cast<std::uint64_t>(status.st_dev);
    inode_ = static_cast<std::uint64_t>(status.st_ino);
  }
  return true;
}

bool FileReplacement::mayStage() const { return file_.isRegular() && folder_ >= 0; }

// Read again now, with every byte written: a file that got a second link,
// another owner or attributes meanwhile is written in place after all, and
// a new mode is the one given.  The group first, since changing it may
// clear the set-id bits; the inode flags last, since some refuse changes.
bool FileReplacement::keepIdentity() {
  struct stat status;
  if (fstat(held_.descriptor(), &status) != 0 || !mayReplace(status, held_.descriptor()))
    return false;
  const int descriptor = file_.descriptor();
  struct stat now;
  if (fstat(descriptor, &now) != 0 || !traits::dropAttributes(descriptor))
    return false;
  if (now.st_gid != status.st_gid && fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0)
    return false;
  return fchmod(descriptor, status.st_mode & 07777) == 0 &&
         traits::copyInodeFlags(held_.descriptor(), descriptor);
}

FileReplacement::Move FileReplacement::moveOverTarget() {
  if (targetExisted_) {
    // The name must still lead to the file that was decided on; if it does
    // not, that file takes the text in place, as it would have from fopen().
    struct stat status;
    if (fstatat(folder_, target_, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        static_cast<std::uint64_t>(status.st_dev) != device_ ||
        static_cast<std::uint64_t>(status.st_ino) != inode_)
      return Move::targetKept;
    if (renameat(folder_, temporary_, folder_, target_) != 0) {
      fail(errno);
      // A sticky folder refuses to rename over another user's file, and a
      // mounted-over target cannot be renamed over; either still takes
      // writes.
      return error_ == EPERM || error_ == EACCES || error_ == EBUSY ? Move::targetKept
                                                                    : Move::failed;
    }
  } else {
    const int refused = traits::moveWithoutReplacing(folder_, temporary_, target_);
    if (refused != 0) {
      fail(refused);
      // Something was put at the name meanwhile: it is written as fopen()
      // would write it, if the system lets this process open it.
      return refused == EEXIST ? Move::targetKept : Move::failed;
    }
  }
  // The new name on the disk too; a folder open for search only cannot be
  // synced, and the move stands anyway.
  fsync(folder_);
  return Move::moved;
}

bool FileReplacement::openTemporaryToRead(InputFile &in) {
  const int reader = temporaryReader_;
  temporaryReader_ = -1;
  return in.openDescriptor(reader);
}

bool FileReplacement::cloneTemporary() {
  return temporaryReader_ >= 0 && file_.isRegular() &&
         traits::cloneInto(file_.descriptor(), temporaryReader_);
}

void FileReplacement::release() {
  const CancellationHeld held;
  if (temporaryReader_ >= 0)
    close(temporaryReader_);
  if (folder_ >= 0)
    close(folder_);
}

void FileReplacement::removeTemporary() {
  if (temporaryReader_ >= 0)
    close(temporaryReader_);
  temporaryReader_ = -1;
  unlinkat(folder_, temporary_, 0);
}

// Only the file this call created goes, not one put at its name since.
void FileReplacement::removeCreatedTarget() {
  struct stat status;
  if (fstatat(folder_, target_, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      static_cast<std::uint64_t>(status.st_dev) == device_ &&
      static_cast<std::uint64_t>(status.st_ino) == inode_)
    unlinkat(folder_, target_, 0);
}

} // namespace lexorn
