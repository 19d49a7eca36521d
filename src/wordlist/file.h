#pragma once

#include <cstddef>
#include <cstdio>

namespace lexorn {

// Binary file access by path through the C library.  The library does its own
// line-end handling, identically everywhere, so no C runtime text mode is
// involved.  Both classes close their file when they go out of scope.

class InputFile {
public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  ~InputFile();

  // False when the path cannot be opened for reading or names a directory.
  bool open(const char *path);
  // Fills `buffer` up to `capacity` bytes; fewer only at the end of the file.
  // Returns false on a read error.
  bool read(char *buffer, std::size_t capacity, std::size_t &got);
  bool atEnd() const { return atEnd_; }

private:
  std::FILE *file_ = nullptr;
  bool atEnd_ = false;
};

class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();

  // Creates the file or truncates it; false when it cannot be opened.
  bool open(const char *path);
  // Writes the block in one request and closes the file; false when either
  // step fails.
  bool writeAndClose(const char *bytes, std::size_t size);

private:
  std::FILE *file_ = nullptr;
};

} // namespace lexorn
