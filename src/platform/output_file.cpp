/*
 * Holds one descriptor and writes whole buffers to it, looping over the platform's writeSome()
 * until no byte is left. A failing step records its reason in error_ through fail() and returns
 * false.
 */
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

bool OutputFile::fail(SystemError error) {
  error_ = error;
  return false;
}

// Closes its own file first, then empties `other`, so that only one object closes the descriptor.
void OutputFile::take(OutputFile &other) {
  close();
  descriptor_ = other.descriptor_;
  regular_ = other.regular_;
  position_ = other.position_;
  error_ = 0;
  other.descriptor_ = -1;
  other.position_ = -1;
}

bool OutputFile::write(const char *bytes, std::size_t size) {
  const std::size_t total = size;
  while (size != 0) {
    if (faults::writeFails())
      return fail(EIO);
    const long written =
        writeSome(descriptor_, bytes, size < kMostPerRequest ? size : kMostPerRequest);
    if (written < 0)
      return fail(errno);
    // No progress counts as a full disk; otherwise the loop would never end.
    if (written == 0)
      return fail(ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  wrote(total);
  return true;
}

bool OutputFile::close() {
  if (descriptor_ < 0)
    return true;
  const bool closed = closeDescriptor(descriptor_);
  // Forgotten even when closing failed, so the destructor cannot close a number that has since
  // been reused.
  descriptor_ = -1;
  error_ = closed ? 0 : errno;
  if (faults::closeFails())
    return fail(EIO);
  return closed;
}

bool OutputFile::adopt(int descriptor, SystemError error, bool regular, bool atStart) {
  if (descriptor < 0)
    return fail(error);
  descriptor_ = descriptor;
  regular_ = regular;
  position_ = atStart ? 0 : -1;
  return true;
}

} // namespace lexorn
