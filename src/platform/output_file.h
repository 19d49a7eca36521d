#pragma once

#include "system_error.h"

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

  // Takes over `descriptor`, open for writing: `regular` tells whether it
  // is a regular file, `atStart` whether the next byte goes to its start.
  // With -1, records `error` and gives false.  Each platform's calls that
  // open a file by name end here (posix/output_file_opening.h, win/output_file_opening.h).
  bool adopt(int descriptor, SystemError error, bool regular, bool atStart);
  // Writes to a copy of the caller's descriptor `number`, at its offset.
  bool openDescriptor(int number);
  // Takes over the file open in `other`, which is left closed.
  void take(OutputFile &other);

  // For a regular file, makes sure that `size` bytes from the current offset
  // (the end, for a descriptor opened for appending) fit before anything is written: the blocks are
  // reserved without a byte or the size of the file changing.  False, with the file as it was, when
  // they do not fit or exceed the process's file-size limit.  Where the file
  // system cannot reserve, and for devices and pipes, it only checks the
  // limit.
  bool reserve(std::uint64_t size);
  // Writes every byte, or returns false.
  bool write(const char *bytes, std::size_t size);
  // Cuts a regular file to `size` bytes; anything else is left alone.
  bool cutTo(std::uint64_t size);
  // For a regular file, waits until its data is on the disk.
  bool sync();
  // Closes the file; false when the system reports that it could not keep
  // what was written.  Closing a closed file does nothing.
  bool close();

  bool isOpen() const { return descriptor_ >= 0; }
  bool isRegular() const { return descriptor_ >= 0 && regular_; }
  // The reason of the last failed call.
  SystemError error() const { return error_; }
  // The descriptor, for the calls that give a new file its owner and mode.
  int descriptor() const { return descriptor_; }

private:
  bool fail(SystemError error);
  // The system's side: one write of at most `size` bytes, giving the count
  // or -1 with errno set; and closing a descriptor.
  static long writeSome(int descriptor, const char *bytes, std::size_t size);
  static bool closeDescriptor(int descriptor);
  // Told after each block: starts its way to the disk where the system can.
  void wrote(std::size_t bytes);

  int descriptor_ = -1;
  SystemError error_;
  bool regular_ = false;
  // Where the next byte goes in a file opened here; -1 where unknown.
  std::int64_t position_ = -1;
};

} // namespace lexorn
