#pragma once

#include "output_file.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

// Writes a file at a path, either by replacing it or by writing it in place,
// whichever keeps what the file is.
//
// Replacing: the new bytes go to a temporary file created exclusively beside
// the target, under an unguessable name that begins with a dot and the
// target's name and ends in ".lexorn-XXXXXXXXXXXXXXXX.tmp".  For an existing
// target it is open to its owner only until the last byte is written; then
// it gets the old file's owner and mode (on Windows, the move gives it the
// old file's access rights) and commit() moves it over the target in one
// step.  Until then the old file stays as it was, and a replacement that is
// dropped removes its temporary file.  A new target gets what fopen() gives.
// A symbolic link stays, and the file it names gets the bytes.
//
// Writing in place: where a replacement would lose what the file is (a
// second hard link, an owner the process cannot give a new file, extended
// attributes or an ACL; on Windows a reparse point or a stream), where the
// system refuses the temporary file (a folder that takes no new name, no
// inode or quota left, a name too long) or the move (a sticky folder, a
// busy or mounted-over target), the target itself is written: its blocks
// are reserved first, so that a text that does not fit fails with the old
// file unchanged; then it is written from its start and cut to its new
// size.  A path that names a descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written at that descriptor's offset.  Devices and
// FIFOs are opened and written as fopen() would.
//
// Nothing is flushed to stable storage.
class FileReplacement {
public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;
  ~FileReplacement();

  // Prepares to write exactly `size` bytes.  False when the target cannot
  // be written: an empty path, a folder, a missing folder, a file the
  // process may not write, a text that does not fit, or memory running out.
  // Nothing is changed then.
  bool open(const char *path, std::uint64_t size);
  bool write(const char *bytes, std::size_t size);
  // Closes the file and puts it in place; false, with the old file as it
  // was (or, where the system lost it during the move, the new one), when
  // that fails.
  bool commit();

  // The system's error number of the last failure.
  int error() const { return error_; }

private:
  enum class Move { moved, targetKept, targetLost, failed };

  bool fail(int error);
  // Platform parts.
  bool inspectAndStart(const char *path);
  bool keepIdentity();
  Move moveOverTarget();
  // Shared parts.
  bool keepPath(const char *path);
  // Creates the temporary file, or, where the system refuses it but the
  // target may still take the text, starts writing in place.
  bool startTemporary();
  bool startInPlace();
  bool finishInPlace();
  bool copyTemporaryInPlace();
  void dropTemporary();

  OutputFile file_;
  char *target_ = nullptr;    // the path the bytes go to, links resolved
  char *temporary_ = nullptr; // null when writing in place
  std::uint64_t size_ = 0;
  bool targetExisted_ = false;
  bool createdInPlace_ = false; // a file that the in-place write created
  bool cutAtEnd_ = false;       // an in-place write over an old file's bytes
  int error_ = 0;
  // What a replaced file had, given to the new one (POSIX).
  std::uint32_t owner_ = 0, group_ = 0, mode_ = 0;
};

} // namespace lexorn
