#pragma once

#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

struct IniReadResult {
  enum Kind { loaded, cannotOpen, readError, outOfMemory, malformed };
  Kind kind;
  int error = 0;                // the system's error number behind a failure to read
  std::size_t line = 0;         // for `malformed`: the line, from 1
  const char *reason = nullptr; // for `malformed`: what is wrong there
};

// Appends the entries of an INI word file, as writeIniWordFile() writes it,
// to the end of `list`.  On any result but `loaded` the list is left as it
// was.
IniReadResult readIniWordFile(WordList &list, const char *path);

} // namespace lexorn
