#pragma once

#include "system_error.h"

#include <cstddef>
#include <cstdio>

namespace lexorn {

// Binary reading through the C library.  The library does its own line-end
// handling, identically everywhere, so no C runtime text mode is involved.
// The file is closed when the object goes out of scope.

class InputFile {
public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  ~InputFile();

  // False when the path cannot be opened for reading or names a directory.
  bool open(const char *path);
  // Takes over `file`, open for reading in binary mode; with null, records
  // `error` and gives false.  Each platform's other ways to open a file end
  // here (input_file_opening.h in its folder).
  bool adopt(std::FILE *file, SystemError error);
  // The process's standard input, in binary mode, left open at the end: the
  // program's alone (posix/standard_input.cpp, win/standard_input.cpp).
  bool openStandardInput();
  // Fills `buffer` up to `capacity` bytes; fewer only at the end of the file.
  // Returns false on a read error.
  bool read(char *buffer, std::size_t capacity, std::size_t &got);
  bool atEnd() const { return atEnd_; }
  // The reason of the last failure.
  SystemError error() const { return error_; }

private:
  std::FILE *file_ = nullptr;
  bool owned_ = true; // closed at the end
  bool atEnd_ = false;
  SystemError error_;
};

} // namespace lexorn
