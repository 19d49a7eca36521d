#pragma once

#include "word_file_loader.h"

namespace lexorn {

// The lines of the process's standard input, read to its end, appended as
// loadWordFile() appends a word file's.  The program's, not the library's.
LoadResult loadStandardInput(WordList &list, const LoadProgress *progress = nullptr);

} // namespace lexorn
