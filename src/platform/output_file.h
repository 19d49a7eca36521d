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

#if defined(_WIN32)
  // Opens a file to be written over from its start, without truncating it;
  // a missing file is created as fopen(path, "wb") creates it.  `created`
  // tells which of the two happened.
  bool openToOverwrite(const char *path, bool &created);
  // Opens an existing file for writing without changing it.
  bool openExisting(const char *path);
  // Creates a file that must not exist yet, named in the system's wide form
  // (null: memory ran out); a link or file already standing at the path
  // makes it fail.  A file made to replace `existing` has the old file's
  // access rights; without `existing` it gets what openToOverwrite() gives
  // a new file.
  bool createNew(const wchar_t *path, const char *existing);
#else
  // Opens `name` in the open folder `folder` to be written over from its
  // start, without truncating it.  Always with O_CREAT, so that the kernel
  // refuses what it refuses fopen(): a missing file is created as fopen(path,
  // "wb") creates it (0666 less the umask), and `created` tells so.  With
  // `follow` false a symbolic link fails with ELOOP.
  bool openAt(int folder, const char *name, bool follow, bool &created);
  // Creates `name` in `folder`, exclusively, open for reading and writing,
  // with `mode` less the umask; a link or file standing there makes it fail.
  bool createAt(int folder, const char *name, unsigned mode);
#endif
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
  // Told after each block: starts its way to the disk where the system can.
  void wrote(std::size_t bytes);

  int descriptor_ = -1;
  int error_ = 0;
  bool regular_ = false;
  // Where the next byte goes in a file opened here; -1 where unknown.
  std::int64_t position_ = -1;
};

} // namespace lexorn
