#pragma once

#include <cstddef>

namespace lexorn {

// A file open for writing through the system's descriptor calls, bytes as
// they are.  The file is closed, if still open, when the object goes.
class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();

  // Creates the file or truncates it, as fopen(path, "wb") does: a new file
  // gets 0666 less the umask.
  bool openInPlace(const char *path);
  // Opens an existing file for writing without changing it.
  bool openExisting(const char *path);
  // Creates a file that must not exist yet, with the same mode as above; a
  // link or file already standing at the path makes it fail.
  bool createNew(const char *path);
  // Writes every byte, or returns false.
  bool write(const char *bytes, std::size_t size);
  // Closes the file; false when the system reports that it could not keep
  // what was written.
  bool close();

  bool isOpen() const { return descriptor_ >= 0; }
  // The system's error number of the last failed call.
  int error() const { return error_; }
  // The descriptor, for the calls that copy an old file's owner and mode.
  int descriptor() const { return descriptor_; }

private:
  bool openWith(const char *path, int flags);

  int descriptor_ = -1;
  int error_ = 0;
};

} // namespace lexorn
