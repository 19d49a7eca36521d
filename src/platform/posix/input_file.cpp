/*
 * Gives an InputFile a stdio stream that stands at the file's start, from a path or from a
 * descriptor already open. Both ways end in adopt(), which gets the stream with 0, or null with an
 * errno number.
 */
#include "platform/input_file.h"
#include "input_file_opening.h"

#include "descriptor.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lexorn {

namespace {
bool isDirectory(std::FILE *file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

bool InputFile::open(const char *path) {
  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr)
    return adopt(nullptr, errno);
  // Some systems open a directory for reading; it is not a word file.
  if (isDirectory(file)) {
    std::fclose(file);
    return adopt(nullptr, EISDIR);
  }
  return adopt(file, 0);
}

bool openDescriptor(InputFile &file, int descriptor) {
  std::FILE *stream = nullptr;
  if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) != 0 ||
      (stream = fdopen(descriptor, "rb")) == nullptr) {
    // Taken before close() can change errno; a negative descriptor made no system call, so errno
    // would say nothing about it.
    const int error = descriptor < 0 ? EBADF : errno;
    Descriptor(descriptor).close();
    return file.adopt(nullptr, error);
  }
  return file.adopt(stream, 0);
}

} // namespace lexorn
