/*
 * Builds the one-line notice of unwritten outputs, such as: lexorn: interrupted; not written:
 * 'a.ini', 'b.ini'.
 */
#include "interrupts.h"

namespace lexorn::cli::interrupts {

std::string unwrittenLine(const std::vector<std::string> &unwritten) {
  std::string line = "lexorn: interrupted; not written:";
  for (std::size_t i = 0; i < unwritten.size(); ++i)
    line += (i == 0 ? " '" : ", '") + unwritten[i] + "'";
  return line + "\n";
}

} // namespace lexorn::cli::interrupts
