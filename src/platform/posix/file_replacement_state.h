#pragma once

// What the POSIX side of FileReplacement holds while a write runs: the
// target's folder, open once, and what was found at the name in it.

#include "descriptor.h"
#include "platform/output_file.h"

#include <cstdint>

namespace lexorn {

// What a file is, to be compared again just before the move.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, mode = 0, owner = 0, group = 0, links = 0;
  std::int64_t changed = 0; // the change time, in nanoseconds
};

struct FileReplacementState {
  Descriptor folder;           // the target's folder, open
  bool folderReadable = false; // open for reading, and so for a sync
  OutputFile held;             // the existing target, open since it was looked up
  Descriptor temporaryReader;  // the temporary file, for reading it back
  FileIdentity looked;         // the target as it was decided on
};

} // namespace lexorn
