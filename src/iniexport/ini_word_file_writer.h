#pragma once

#include "../wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

struct ExportResult {
  enum Kind { written, nothingSelected, emptyList, cannotOpen, writeFailed, outOfMemory, tooLarge };
  Kind kind;
  std::size_t count; // entries written, for `written`
};

// Writes the entries of `list` that begin with the `prefixSize` bytes at
// `prefix` to an INI word file at `path`.  The text is built whole in memory
// before the file is opened, so no file is touched unless something is
// selected and the text could be built.  The list is not changed.
ExportResult writeIniWordFile(const WordList &list, const char *path, const char *prefix,
                              std::size_t prefixSize);

} // namespace lexorn
