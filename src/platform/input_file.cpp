#include "input_file.h"

#include "cancellation_held.h"
#include "faults.h"

#include <cerrno>

// What reading is the same everywhere; opening is each platform's
// (posix/input_file.cpp, win/input_file.cpp).

namespace lexorn {

InputFile::~InputFile() {
  const CancellationHeld held;
  if (file_ != nullptr && owned_)
    std::fclose(file_);
}

bool InputFile::adopt(std::FILE *file, SystemError error) {
  if (file == nullptr) {
    error_ = error;
    return false;
  }
  file_ = file;
  // The caller reads in large blocks; a stream buffer would only copy them.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool InputFile::read(char *buffer, std::size_t capacity, std::size_t &got) {
  got = 0;
  while (got < capacity && !atEnd_) {
    if (faults::readFails()) {
      error_ = EIO;
      return false;
    }
    errno = 0;
    const std::size_t wanted = capacity - got;
    const std::size_t n = std::fread(buffer + got, 1, wanted, file_);
    got += n;
    // An unbuffered fread() comes back short only at the end or on an
    // error.  The end is taken at once: on a terminal, reading on would
    // wait for a second Ctrl-D.
    if (n < wanted) {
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
