#pragma once

#include <cstddef>
#include <cstdint>

namespace lexorn {

// A file open for writing through the system's descriptor calls, bytes as
// they are.  The file is closed, if still open, when the object goes.
class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();

  // Opens a file to be written over from its start, without truncating it;
  // a missing file is created as fopen(path, "wb") creates it (0666 less the
  // umask).  `created` tells which of the two happened.
  bool openToOverwrite(const char *path, bool &created);
  // Opens an existing file for writing without changing it.
  bool openExisting(const char *path);
  // Creates a file that must not exist yet; a link or file already standing
  // at the path makes it fail.  A file made to replace `existing` is open to
  // nobody the old file is closed to: its owner only on POSIX, the old
  // file's access rights on Windows.  Without `existing` it gets what
  // openToOverwrite() gives a new file.
  bool createNew(const char *path, const char *existing);
  // Writes to a copy of the caller's descriptor `number`, at its offset.
  bool openDescriptor(int number);

  // For a regular file, makes sure that `size` bytes from the current offset
  // fit before anything is written: the blocks are reserved without a byte
  // or the size of the file changing.  False, with the file as it was, when
  // they do not fit or exceed the process's file-size limit.  Where the file
  // system cannot reserve, and for devices and pipes, it only checks the
  // limit.
  bool reserve(std::uint64_t size);
  // Writes every byte, or returns false.
  bool write(const char *bytes, std::size_t size);
  // Cuts a regular file to `size` bytes; anything else is left alone.
  bool cutTo(std::uint64_t size);
  // Closes the file; false when the system reports that it could not keep
  // what was written.
  bool close();

  bool isOpen() const { return descriptor_ >= 0; }
  // The system's error number of the last failed call.
  int error() const { return error_; }
  // The descriptor, for the calls that give a new file its owner and mode.
  int descriptor() const { return descriptor_; }

private:
  bool fail(int error);
  // The system's side: one write of at most `size` bytes, giving the count
  // or -1 with errno set; and closing a descriptor.
  static long writeSome(int descriptor, const char *bytes, std::size_t size);
  static bool closeDescriptor(int descriptor);

  int descriptor_ = -1;
  int error_ = 0;
  bool regular_ = false;
};

} // namespace lexorn
