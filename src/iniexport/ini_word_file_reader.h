#pragma once

#include "platform/system_error.h"
#include "wordlist/word_list.h"

#include <cstddef>
#include <string>

namespace lexorn {

struct IniReadResult {
  enum Kind { loaded, cannotOpen, readError, outOfMemory, malformed };
  Kind kind;
  SystemError error{};          // the reason behind a failure to read
  std::size_t line = 0;         // for `malformed`: the line, from 1
  const char *reason = nullptr; // for `malformed`: what is wrong there
  std::string dueKey{};         // for a key out of order: the key that was due
};

constexpr std::size_t kIniReadBlockBytes = std::size_t{1} << 20;

// Appends the entries of an INI word file, as writeIniWordFile() writes it,
// to the end of `list`.  On any result but `loaded` the list is left as it
// was.  A file that does not begin with the header line is refused before
// more of it is read, and the reader holds a block of `blockBytes` and the
// entry it reads, however long a line is; tests choose small blocks to reach
// every boundary.
IniReadResult readIniWordFile(WordList &list, const char *path,
                              std::size_t blockBytes = kIniReadBlockBytes);

// The same for the process's standard input, read to its end.
IniReadResult readIniStandardInput(WordList &list);

} // namespace lexorn
