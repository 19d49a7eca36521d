#pragma once

namespace lexorn::cli {

// What an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C and Ctrl-Break on
// Windows) does: outside a write the program ends at once, as it would
// without this; during one the write goes on to its end, so that the
// target is whole and no temporary file is left, and the program ends then,
// as the interrupt asked.  A second interrupt during the same write ends it
// at once.
namespace interrupts {

// Takes over the interrupts that are not ignored (a job started in the
// background keeps SIGINT ignored).
void install();

// While one lives, an interrupt waits for the write to end.
class DuringWrite {
public:
  DuringWrite();
  ~DuringWrite();
  DuringWrite(const DuringWrite &) = delete;
  DuringWrite &operator=(const DuringWrite &) = delete;
};

// Ends the program as a waiting interrupt asked, if one came.
void endIfInterrupted();

} // namespace interrupts
} // namespace lexorn::cli
