#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace lexorn {

namespace {
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

bool isRegular(int descriptor) {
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

bool OutputFile::openToOverwrite(const char *path, bool &created) {
  created = false;
  descriptor_ = ::open(path, kWriteFlags);
  if (descriptor_ < 0 && errno == ENOENT) {
    descriptor_ = ::open(path, kWriteFlags | O_CREAT | O_EXCL, 0666);
    created = descriptor_ >= 0;
  }
  if (descriptor_ < 0)
    return fail(errno);
  regular_ = isRegular(descriptor_);
  return true;
}

bool OutputFile::openExisting(const char *path) {
  descriptor_ = ::open(path, kWriteFlags);
  return descriptor_ >= 0 || fail(errno);
}

bool OutputFile::createNew(const char *path, const char *existing) {
  descriptor_ = ::open(path, kWriteFlags | O_CREAT | O_EXCL, existing != nullptr ? 0600 : 0666);
  if (descriptor_ < 0)
    return fail(errno);
  regular_ = true;
  return true;
}

bool OutputFile::openDescriptor(int number) {
  descriptor_ = fcntl(number, F_DUPFD_CLOEXEC, 0);
  if (descriptor_ < 0)
    return fail(errno);
  regular_ = isRegular(descriptor_);
  return true;
}

bool OutputFile::reserve(std::uint64_t size) {
  if (!regular_ || size == 0)
    return true;
  const off_t start = lseek(descriptor_, 0, SEEK_CUR);
  if (start < 0)
    return fail(errno);
  if (!withinSizeLimit(static_cast<std::uint64_t>(start) + size))
    return fail(EFBIG);
#if defined(__linux__)
  // Blocks for the whole range, holes included, with the size unchanged, so
  // that the old bytes stay as they are until they are written over.
  if (fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, start, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return fail(errno);
#endif
  return true;
}

long OutputFile::writeSome(int descriptor, const char *bytes, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written >= 0 || errno != EINTR)
      return static_cast<long>(written);
  }
}

bool OutputFile::cutTo(std::uint64_t size) {
  if (!regular_)
    return true;
  return ftruncate(descriptor_, static_cast<off_t>(size)) == 0 || fail(errno);
}

bool OutputFile::closeDescriptor(int descriptor) { return ::close(descriptor) == 0; }

} // namespace lexorn
