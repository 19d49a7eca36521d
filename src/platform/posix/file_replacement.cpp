#include "platform/file_replacement.h"

#include "input_file_opening.h"
#include "output_file_opening.h"
#include "platform/descriptor_path.h"
#include "platform/file_traits.h"
#include "platform/input_file.h"
#include "platform/memory.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexorn {

namespace {

// The new name on the disk too: 0, or the reason it is not.  A folder open
// for search only cannot be synced by itself: the file system that holds it
// is, through the new file.
int folderSyncError(const FileReplacementState &state) {
  const int synced = state.folderReadable ? fsync(state.folder.get())
                                          : traits::syncFileSystem(state.temporaryReader.get());
  if (synced == 0 || errno == EINVAL || errno == EROFS)
    return 0; // a folder that cannot be synced at all, such as a pseudo file system's
  return errno;
}

// A name that keeps changing between the look and the open is looked at
// again, a few times.
constexpr int kLookups = 4;

// Opens the folder that holds the last name of `path` (the first `bytes`
// bytes of it; none: the current folder), relative to `base`.  Readable
// where it may be, so that it can be synced after a move; `readable` tells.
int openFolder(int base, const char *path, std::size_t bytes, bool &readable) {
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
  readable = opened >= 0;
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

// Whether a new file of this process can have the old one's owner and group
// without being given to anybody.
bool ownedHere(const struct stat &status) {
  return status.st_uid == geteuid() && (geteuid() == 0 || inGroup(status.st_gid));
}

FileIdentity identityOf(const struct stat &status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.mode = static_cast<std::uint64_t>(status.st_mode);
  identity.owner = static_cast<std::uint64_t>(status.st_uid);
  identity.group = static_cast<std::uint64_t>(status.st_gid);
  identity.links = static_cast<std::uint64_t>(status.st_nlink);
  identity.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(status.st_ctim.tv_nsec);
  return identity;
}

bool sameFile(const FileIdentity &a, const FileIdentity &b) {
  return a.device == b.device && a.inode == b.inode;
}

bool unchanged(const FileIdentity &a, const FileIdentity &b) {
  return sameFile(a, b) && a.mode == b.mode && a.owner == b.owner && a.group == b.group &&
         a.links == b.links && a.changed == b.changed;
}

// A path that spells descriptor `number` is opened by the system, as
// fopen() opens it, with every check the system makes (a socket cannot be
// opened, a file may be refused); where that leads to the descriptor's own
// file, `file` writes at the descriptor's offset.  False with errno when the
// system refuses the path; `same` false when it leads elsewhere, to be
// written as any path is.
bool openSpelledDescriptor(OutputFile &file, const char *path, int number, bool &same) {
  const Descriptor opened(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!opened.isOpen())
    return false;
  struct stat viaPath, viaNumber;
  same = fstat(opened.get(), &viaPath) == 0 && fstat(number, &viaNumber) == 0 &&
         viaPath.st_dev == viaNumber.st_dev && viaPath.st_ino == viaNumber.st_ino;
  if (!same)
    return true;
  if (file.openDescriptor(number))
    return true;
  errno = file.error();
  return false;
}

} // namespace

bool FileReplacement::inspectAndStart(const char *path) {
  const int number = descriptorNamedBy(path);
  bool same = false;
  if (number >= 0 && !openSpelledDescriptor(file_, path, number, same))
    return fail(errno);
  if (same)
    return startOnDescriptor();
  const std::size_t bytes = std::strlen(path);
  const std::size_t start = nameStart(path, bytes);
  if (start == bytes) {
    // "folder/": never a file; the system says what it is.
    const Descriptor opened(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    return fail(opened.isOpen() ? EISDIR : errno);
  }
  native_.folder.reset(openFolder(AT_FDCWD, path, start, native_.folderReadable));
  if (!native_.folder.isOpen())
    return fail(errno);
  if (!keepName(path + start, bytes - start))
    return false;

  for (int lookup = 0; lookup < kLookups; ++lookup) {
    TargetFacts facts;
    struct stat status;
    if (fstatat(native_.folder.get(), target_, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        return fail(errno);
      return startWay(chooseWriteWay(facts));
    }
    if (!S_ISREG(status.st_mode)) {
      facts.kind = S_ISLNK(status.st_mode)   ? TargetFacts::Kind::link
                   : S_ISDIR(status.st_mode) ? TargetFacts::Kind::folder
                                             : TargetFacts::Kind::other;
      return startWay(chooseWriteWay(facts));
    }

    // The file that will be written, open from here on.  O_CREAT, never
    // O_EXCL: the kernel refuses it a planted file in a sticky folder, as it
    // refuses fopen(); O_NOFOLLOW: a link put there meanwhile is looked at
    // again.
    bool created = false;
    if (!openAt(native_.held, native_.folder.get(), target_, false, created)) {
      if (native_.held.error() == ELOOP)
        continue;
      return fail(native_.held.error());
    }
    struct stat opened;
    if (fstat(native_.held.descriptor(), &opened) != 0)
      return fail(errno);
    createdInPlace_ = created;
    native_.looked = identityOf(opened);
    if (created) {
      facts.kind = TargetFacts::Kind::other; // what this call made, written as fopen() would
    } else if (S_ISREG(opened.st_mode)) {
      facts.kind = TargetFacts::Kind::regular;
      facts.secondLink = opened.st_nlink != 1;
      facts.otherOwner = !ownedHere(opened);
      facts.extras = traits::hasAttributes(native_.held.descriptor());
    } else {
      facts.kind = TargetFacts::Kind::other;
    }
    return startWay(chooseWriteWay(facts));
  }
  return fail(ELOOP);
}

bool FileReplacement::createFile(const char *name, bool privately) {
  if (!createAt(file_, native_.folder.get(), name, privately ? 0600 : 0666))
    return false;
  native_.temporaryReader.reset(fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 0));
  return true;
}

bool FileReplacement::openInPlace() {
  if (native_.held.isOpen()) {
    file_.take(native_.held);
    return true;
  }
  // As fopen() opens it, creating what is missing; through a link only where
  // the look found one, so that a link put at a free name meanwhile fails.
  if (!openAt(file_, native_.folder.get(), target_, way_ != WriteWay::create, createdInPlace_))
    return false;
  struct stat status;
  if (createdInPlace_ && fstat(file_.descriptor(), &status) == 0)
    native_.looked = identityOf(status);
  return true;
}

bool FileReplacement::mayStage() const { return file_.isRegular() && native_.folder.isOpen(); }

// Read again now, with every byte written: a file that got a second link,
// another owner or attributes meanwhile is written in place after all, and
// a new mode is the one given.  The group first, since changing it may
// clear the set-id bits; the inode flags last, since some refuse changes.
// The temporary file is reached through its reader, open until the move.
bool FileReplacement::keepIdentity() {
  struct stat status;
  if (fstat(native_.held.descriptor(), &status) != 0 || status.st_nlink != 1 ||
      !ownedHere(status) || traits::hasAttributes(native_.held.descriptor()))
    return false;
  native_.looked = identityOf(status);
  const int descriptor = native_.temporaryReader.get();
  struct stat now;
  if (fstat(descriptor, &now) != 0 || !traits::dropAttributes(descriptor))
    return false;
  if (now.st_gid != status.st_gid && fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0)
    return false;
  return fchmod(descriptor, status.st_mode & 07777) == 0 &&
         traits::copyInodeFlags(native_.held.descriptor(), descriptor);
}

StepOutcome FileReplacement::moveOverTarget() {
  if (way_ == WriteWay::replace) {
    // What the old file is may have changed during the sync (a chmod, a new
    // link): the new file takes it again, or the old one is written in place.
    struct stat status;
    for (int look = 0;; ++look) {
      if (fstat(native_.held.descriptor(), &status) != 0)
        return StepOutcome::changed;
      if (unchanged(identityOf(status), native_.looked))
        break;
      if (look == kLookups || !keepIdentity())
        return StepOutcome::changed;
    }
    // The name must still lead to the file that was decided on; if it does
    // not, that file takes the text in place, as it would have from fopen().
    if (fstatat(native_.folder.get(), target_, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(identityOf(status), native_.looked))
      return StepOutcome::changed;
    if (renameat(native_.folder.get(), temporary_, native_.folder.get(), target_) == 0)
      return StepOutcome::ok;
    fail(errno);
    // A sticky folder refuses to rename over another user's file, and a
    // mounted-over target cannot be renamed over; either still takes writes.
    return error_ == EPERM || error_ == EACCES ? StepOutcome::refused
           : error_ == EBUSY                   ? StepOutcome::busy
                                               : StepOutcome::other;
  }
  const int refused = traits::moveWithoutReplacing(native_.folder.get(), temporary_, target_);
  if (refused == EEXIST) {
    // Something was put at the free name meanwhile.  It is replaced where
    // the folder lets this process do so; it is never written through.
    if (renameat(native_.folder.get(), temporary_, native_.folder.get(), target_) == 0)
      return StepOutcome::ok;
    fail(EEXIST);
    return StepOutcome::refused;
  }
  if (refused == 0)
    return StepOutcome::ok;
  fail(refused);
  return StepOutcome::other;
}

StepOutcome FileReplacement::syncFolder() {
  const int unsynced = folderSyncError(native_);
  if (unsynced == 0)
    return StepOutcome::ok;
  fail(unsynced); // the text is in place, but may not survive a crash
  return StepOutcome::other;
}

bool FileReplacement::openTemporaryToRead(InputFile &in) {
  return openDescriptor(in, native_.temporaryReader.release());
}

bool FileReplacement::cloneTemporary() {
  return native_.temporaryReader.isOpen() && file_.isRegular() &&
         traits::cloneInto(file_.descriptor(), native_.temporaryReader.get());
}

void FileReplacement::release() {
  native_.temporaryReader.reset();
  native_.folder.reset();
}

void FileReplacement::removeTemporary() {
  native_.temporaryReader.reset();
  unlinkat(native_.folder.get(), temporary_, 0);
}

// Only the file this call created goes, not one put at its name since.
void FileReplacement::removeCreatedTarget() {
  struct stat status;
  if (fstatat(native_.folder.get(), target_, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(identityOf(status), native_.looked))
    unlinkat(native_.folder.get(), target_, 0);
}

} // namespace lexorn
