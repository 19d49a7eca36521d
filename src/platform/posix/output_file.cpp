#include "platform/output_file.h"
#include "output_file_opening.h"

#include "descriptor.h"
#include "platform/file_traits.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace lexorn {

namespace {
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

bool isRegularFile(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Past the file-size limit a write ends the process with SIGXFSZ, or fails
// after part of the text is in the file.
bool withinSizeLimit(std::uint64_t end) {
  rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         end <= static_cast<std::uint64_t>(limit.rlim_cur);
}
} // namespace

bool openAt(OutputFile &file, int folder, const char *name, bool follow, bool &created) {
  const int flags = kWriteFlags | O_CREAT | (follow ? 0 : O_NOFOLLOW);
  int descriptor = ::openat(folder, name, flags | O_EXCL, 0666);
  created = descriptor >= 0;
  if (descriptor < 0 && errno == EEXIST)
    descriptor = ::openat(folder, name, flags, 0666);
  const bool regular = descriptor >= 0 && isRegularFile(descriptor);
  return file.adopt(descriptor, errno, regular, regular);
}

bool createAt(OutputFile &file, int folder, const char *name, unsigned mode) {
  const int descriptor =
      ::openat(folder, name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_CREAT | O_EXCL | O_NOFOLLOW,
               static_cast<mode_t>(mode));
  return file.adopt(descriptor, errno, true, true);
}

bool OutputFile::openDescriptor(int number) {
  descriptor_ = fcntl(number, F_DUPFD_CLOEXEC, 0);
  if (descriptor_ < 0)
    return fail(errno);
  regular_ = isRegularFile(descriptor_);
  position_ = -1;
  return true;
}

bool OutputFile::reserve(std::uint64_t size) {
  if (!regular_ || size == 0)
    return true;
  // A descriptor opened for appending writes at the end, wherever its
  // offset stands.
  const int flags = fcntl(descriptor_, F_GETFL);
  struct stat status;
  off_t start = 0;
  if (flags >= 0 && (flags & O_APPEND) != 0)
    start = fstat(descriptor_, &status) == 0 ? status.st_size : -1;
  else
    start = lseek(descriptor_, 0, SEEK_CUR);
  if (start < 0)
    return fail(errno);
  if (!withinSizeLimit(static_cast<std::uint64_t>(start) + size))
    return fail(EFBIG);
  // Blocks for the whole range, holes included, with the size unchanged, so
  // that the old bytes stay as they are until they are written over.
  if (!traits::reserveBlocks(descriptor_, static_cast<std::uint64_t>(start), size))
    return fail(errno);
  // Where writing over a block may take a new one, the old bytes that the
  // text covers may need room too, or the write would fail half done.
  const auto from = static_cast<std::uint64_t>(start);
  const std::uint64_t oldEnd =
      fstat(descriptor_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  const std::uint64_t covered = oldEnd > from ? std::min(oldEnd, from + size) - from : 0;
  return covered == 0 || traits::overwriteFits(descriptor_, from, covered) || fail(ENOSPC);
}

long OutputFile::writeSome(int descriptor, const char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written >= 0 || errno != EINTR)
      return static_cast<long>(written);
  }
}

void OutputFile::wrote(std::size_t bytes) {
  if (position_ < 0)
    return;
  traits::startWriteBack(descriptor_, static_cast<std::uint64_t>(position_), bytes);
  position_ += static_cast<std::int64_t>(bytes);
}

bool OutputFile::cutTo(std::uint64_t size) {
  if (!regular_)
    return true;
  return ftruncate(descriptor_, static_cast<off_t>(size)) == 0 || fail(errno);
}

bool OutputFile::sync() {
  if (!regular_ || descriptor_ < 0)
    return true;
  while (fdatasync(descriptor_) != 0) {
    if (errno == EINVAL || errno == EROFS)
      return true; // a file that cannot be synced, such as a pipe's
    if (errno != EINTR)
      return fail(errno);
  }
  return true;
}

bool OutputFile::closeDescriptor(int descriptor) { return Descriptor(descriptor).close(); }

} // namespace lexorn
