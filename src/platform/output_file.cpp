#include "output_file.h"

#include "faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
// The C runtime's descriptor calls, which Windows has under these names.
#define LEXORN_OPEN _open
#define LEXORN_WRITE _write
#define LEXORN_CLOSE _close
constexpr int kWriteFlags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
constexpr int kNewFileMode = _S_IREAD | _S_IWRITE;
using WriteSize = unsigned int;
#else
#include <unistd.h>
#define LEXORN_OPEN ::open
#define LEXORN_WRITE ::write
#define LEXORN_CLOSE ::close
constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;
using WriteSize = std::size_t;
#endif

namespace lexorn {

namespace {
// One request at a time stays well below every platform's limit.
constexpr std::size_t kMostPerRequest = std::size_t{1} << 30;
} // namespace

OutputFile::~OutputFile() {
  if (descriptor_ >= 0)
    LEXORN_CLOSE(descriptor_);
}

bool OutputFile::openInPlace(const char *path) { return openWith(path, O_CREAT | O_TRUNC); }

bool OutputFile::openExisting(const char *path) { return openWith(path, 0); }

bool OutputFile::createNew(const char *path) { return openWith(path, O_CREAT | O_EXCL); }

bool OutputFile::openWith(const char *path, int flags) {
  descriptor_ = LEXORN_OPEN(path, kWriteFlags | flags, kNewFileMode);
  error_ = descriptor_ < 0 ? errno : 0;
  return descriptor_ >= 0;
}

bool OutputFile::write(const char *bytes, std::size_t size) {
  while (size != 0) {
    if (faults::writeFails()) {
      error_ = EIO;
      return false;
    }
    const std::size_t request = size < kMostPerRequest ? size : kMostPerRequest;
    const auto written = LEXORN_WRITE(descriptor_, bytes, static_cast<WriteSize>(request));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      error_ = errno;
      return false;
    }
    if (written == 0) {
      error_ = ENOSPC;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFile::close() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  const bool closed = LEXORN_CLOSE(descriptor) == 0;
  error_ = closed ? 0 : errno;
  if (faults::closeFails()) {
    error_ = EIO;
    return false;
  }
  return closed;
}

} // namespace lexorn
