#include "output_file.h"

#include "faults.h"

#include <cerrno>

namespace lexorn {

namespace {
// One request at a time stays well below every platform's limit.
constexpr std::size_t kMostPerRequest = std::size_t{1} << 30;
} // namespace

OutputFile::~OutputFile() {
  if (descriptor_ >= 0)
    closeDescriptor(descriptor_);
}

bool OutputFile::fail(int error) {
  error_ = error;
  return false;
}

bool OutputFile::write(const char *bytes, std::size_t size) {
  while (size != 0) {
    if (faults::writeFails())
      return fail(EIO);
    const long written =
        writeSome(descriptor_, bytes, size < kMostPerRequest ? size : kMostPerRequest);
    if (written < 0)
      return fail(errno);
    if (written == 0)
      return fail(ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFile::close() {
  const bool closed = closeDescriptor(descriptor_);
  descriptor_ = -1;
  error_ = closed ? 0 : errno;
  if (faults::closeFails())
    return fail(EIO);
  return closed;
}

} // namespace lexorn
