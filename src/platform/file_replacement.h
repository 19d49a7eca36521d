#pragma once

#include "output_file.h"

#include <cstddef>

namespace lexorn {

// Writes a file at a path so that the path changes from the old file to the
// whole new one in one step.  The new bytes go to a temporary file created
// exclusively beside the target, under an unguessable name that begins with
// a dot and the target's name and ends in ".lexorn-XXXXXXXXXXXXXXXX.tmp";
// commit() moves it over the target.  Until commit() succeeds the old file
// stays as it was, and a replacement that is dropped removes its temporary
// file.
//
// An existing file keeps its mode and, where the process may set it, its
// owner; a symbolic link stays and its target gets the bytes.  Where no
// temporary file can stand beside the target (a device or a FIFO, a folder
// the process may not write into, a name too long for the suffix), the
// target itself is truncated and written, as fopen(path, "wb") would, and
// the same happens when the move is refused because the target is busy.
//
// Nothing is flushed to stable storage.
class FileReplacement {
public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;
  ~FileReplacement();

  // False when the target cannot be written: it names a folder, its folder
  // is missing, the process may not write it, or memory runs out.  Nothing
  // is changed then.
  bool open(const char *path);
  bool write(const char *bytes, std::size_t size);
  // Closes the file and puts it in place; false, with the old file as it
  // was, when that fails.
  bool commit();

  // True when the target itself is being written.
  bool inPlace() const { return temporary_ == nullptr; }

private:
  struct Target;
  enum TemporaryResult { created, useInPlace, failed };
  TemporaryResult createTemporary(const Target &target);
  void keepOwnerAndMode(const Target &target);
  bool moveOverTarget();
  bool moveMayBeCopied() const;
  bool copyOverTarget();
  void dropTemporary();

  OutputFile file_;
  char *target_ = nullptr;    // the path the bytes go to, links resolved
  char *temporary_ = nullptr; // null when writing in place
  bool targetExisted_ = false;
  unsigned long moveError_ = 0; // the system's reason when the move failed
};

} // namespace lexorn
