#pragma once

#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

struct ExportResult {
  enum Kind { written, nothingSelected, emptyList, cannotOpen, writeFailed, outOfMemory, tooLarge };
  Kind kind;
  std::size_t count; // entries written, for `written`
  int error = 0;     // the system's error number behind a failure
};

// Sizes the writer works with.  Tests shrink them to drive every path with a
// few entries.
struct IniWriterTuning {
  std::size_t bufferBytes = std::size_t{4} << 20; // bytes of INI text per write, at least 16
};

// The sizes every later call of writeIniWordFile() uses.
IniWriterTuning &iniWriterTuning();

// Writes the entries of `list` that begin with the `prefixSize` bytes at
// `prefix` to an INI word file at `path`.  The selection is counted before
// anything is opened, so no file is touched unless something is selected.
// The text then goes through a buffer of fixed size to a temporary file that
// replaces the old one only once it is whole (see FileReplacement): a call
// that fails leaves the old file as it was.  The list is not changed.
ExportResult writeIniWordFile(const WordList &list, const char *path, const char *prefix,
                              std::size_t prefixSize);

// Where writeIniText() puts the text: `write` takes each piece in turn and
// returns 0, or the system's error number where it could not take it.
struct TextSink {
  int (*write)(void *context, const char *bytes, std::size_t size);
  void *context;
};

// The same text, with the same results, to `sink` instead of a file: for a
// program's standard output.  After a failed write nothing more is written.
ExportResult writeIniText(const WordList &list, const char *prefix, std::size_t prefixSize,
                          const TextSink &sink);

} // namespace lexorn
