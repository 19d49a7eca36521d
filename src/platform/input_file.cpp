#include "input_file.h"

#include "faults.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#define LEXORN_FSTAT _fstat
#define LEXORN_STAT _stat
#define LEXORN_STAT_T struct _stat
#define LEXORN_FILENO _fileno
#else
#include <unistd.h>
#define LEXORN_FSTAT fstat
#define LEXORN_STAT stat
#define LEXORN_STAT_T struct stat
#define LEXORN_FILENO fileno
#endif

namespace lexorn {

namespace {
bool isDirectory(std::FILE *file) {
  LEXORN_STAT_T status;
  if (LEXORN_FSTAT(LEXORN_FILENO(file), &status) != 0)
    return false;
  return (status.st_mode & S_IFMT) == S_IFDIR;
}

// Windows refuses to open a folder with a plain "access denied".
bool isDirectory(const char *path) {
  LEXORN_STAT_T status;
  return LEXORN_STAT(path, &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}
} // namespace

InputFile::~InputFile() {
  if (file_ != nullptr)
    std::fclose(file_);
}

bool InputFile::open(const char *path) {
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    error_ = errno == EACCES && isDirectory(path) ? EISDIR : errno;
    return false;
  }
  // Some platforms open a directory for reading; it is not a word file.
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
