#pragma once

#include "word_list.h"

namespace lexorn {

enum class LoadResult { loaded, cannotOpen, readError, outOfMemory };

// Appends the lines of the word file at `path` to the end of `list`.  On any
// result but `loaded` the list is left exactly as it was.
LoadResult loadWordFile(WordList &list, const char *path);

} // namespace lexorn
