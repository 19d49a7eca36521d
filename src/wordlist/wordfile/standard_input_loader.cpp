/*
 * Runs standard input through the shared word-file loader.
 */
#include "standard_input_loader.h"

#include "platform/input_file.h"

namespace lexorn {

// A failed read rolls back the lines already appended.
LoadResult loadStandardInput(WordList &list, const LoadProgress *progress) {
  InputFile file;
  file.openStandardInput();
  return loadWordsFrom(list, file, kWordFileBlockBytes, progress);
}

} // namespace lexorn
