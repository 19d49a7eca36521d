#include "input_file.h"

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

bool InputFile::openStandardInput() {
  file_ = stdin;
  owned_ = false;
  return true;
}

bool InputFile::open(const char *path) {
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    error_ = errno;
    return false;
  }
  // Some systems open a directory for reading; it is not a word file.
  if (isDirectory(file_)) {
    std::fclose(file_);
    file_ = nullptr;
    error_ = EISDIR;
    return false;
  }
  // The caller reads in large blocks; a stream buffer would only copy them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool InputFile::openDescriptor(int descriptor) {
  if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) != 0 ||
      (file_ = fdopen(descriptor, "rb")) == nullptr) {
    error_ = descriptor < 0 ? EBADF : errno;
    Descriptor(descriptor).close();
    return false;
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

} // namespace lexorn
