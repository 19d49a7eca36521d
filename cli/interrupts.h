#pragma once

#include <string>
#include <vector>

namespace lexorn::cli {

// What an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C and Ctrl-Break on
// Windows) does: outside a write the program ends at once, as it would
// without this; during one the write goes on to its end, so that the
// target is whole and no temporary file is left, and the program ends then,
// as the interrupt asked, naming the outputs it leaves unwritten.  A second
// interrupt during the same write ends it at once, saying that the write's
// temporary file may be left.
namespace interrupts {

// Takes over the interrupts that are not ignored (a job started in the
// background keeps SIGINT ignored).
void install();

// While one lives, an interrupt waits for the write of `output` to end.
class DuringWrite {
public:
  explicit DuringWrite(const std::string &output);
  ~DuringWrite();
  DuringWrite(const DuringWrite &) = delete;
  DuringWrite &operator=(const DuringWrite &) = delete;
};

// Ends the program as a waiting interrupt asked, if one came, after a line
// that names the outputs left `unwritten`.
void endIfInterrupted(const std::vector<std::string> &unwritten);

// The line that tells what an interrupt left unwritten.
std::string unwrittenLine(const std::vector<std::string> &unwritten);

} // namespace interrupts
} // namespace lexorn::cli
