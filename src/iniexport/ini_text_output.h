#pragma once

#include "ini_word_file_writer.h"

#include <cstddef>

namespace lexorn {

// Where writeIniText() puts the text: `write` takes each piece in turn and
// returns 0, or the system's error number where it could not take it.
struct TextSink {
  int (*write)(void *context, const char *bytes, std::size_t size);
  void *context;
};

// The text that writeIniWordFile() writes, with the same results, to `sink`
// instead of a file: for a program's standard output.  After a failed write
// nothing more is written.  The program's, not the library's.
ExportResult writeIniText(const WordList &list, const char *prefix, std::size_t prefixSize,
                          const TextSink &sink, const LentThreads *lent = nullptr);

} // namespace lexorn
