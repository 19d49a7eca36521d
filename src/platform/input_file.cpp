#include "input_file.h"

#include "cancellation_held.h"
#include "faults.h"
#include "system_files.h"

#include <cerrno>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include "descriptor.h"

#include <unistd.h>
#endif

namespace lexorn {

InputFile::~InputFile() {
  const CancellationHeld held;
  if (file_ != nullptr && owned_)
    std::fclose(file_);
}

bool InputFile::openStandardInput() {
  file_ = stdin;
  owned_ = false;
#if defined(_WIN32)
  // Text mode would drop CRs and stop at 0x1A before the loader saw them.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  return true;
}

bool InputFile::open(const char *path) {
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    // Windows refuses to open a folder with a plain "access denied".
    error_ = errno == EACCES && system::isDirectory(path) ? EISDIR : errno;
    return false;
  }
  // Some platforms open a directory for reading; it is not a word file.
  if (system::isDirectory(file_)) {
    std::fclose(file_);
    file_ = nullptr;
    error_ = EISDIR;
    return false;
  }
  // The caller reads in large blocks; a stream buffer would only copy them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

#if !defined(_WIN32)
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
#endif

#if defined(_WIN32)
bool InputFile::openWide(const wchar_t *path) {
  file_ = _wfopen(path, L"rb");
  if (file_ == nullptr) {
    error_ = errno;
    return false;
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}
#endif

bool InputFile::read(char *buffer, std::size_t capacity, std::size_t &got) {
  got = 0;
  while (got < capacity && !atEnd_) {
    if (faults::readFails()) {
      error_ = EIO;
      return false;
    }
    errno = 0;
    std::size_t n = std::fread(buffer + got, 1, capacity - got, file_);
    got += n;
    if (n == 0) {
      if (std::ferror(file_)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
      }
      atEnd_ = true;
    }
  }
  return true;
}

} // namespace lexorn
