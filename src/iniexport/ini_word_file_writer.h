#pragma once

#include "ini_output.h"
#include "platform/system_error.h"
#include "wordlist/word_list.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

struct ExportResult {
  enum Kind { written, nothingSelected, emptyList, cannotOpen, writeFailed, outOfMemory, tooLarge };
  Kind kind;
  std::size_t count;   // entries written, for `written`
  SystemError error{}; // the reason behind a failure
};

// Writes the entries of `list` that begin with the `prefixSize` bytes at
// `prefix` to an INI word file at `path`.  The selection is counted before
// anything is opened, so no file is touched unless something is selected.
// The text then goes through a buffer of fixed size to a temporary file that
// replaces the old one only once it is whole (see FileReplacement): a call
// that fails leaves the old file as it was.  The list is not changed.  A
// program may lend the writer threads, which then put the text of a sorted
// list's segments into the buffer at once.
ExportResult writeIniWordFile(const WordList &list, const char *path, const char *prefix,
                              std::size_t prefixSize, const LentThreads *lent = nullptr);

// Where writeIniTo() puts the text.  open(size) and finish() tell whether
// the destination opened and took the whole text; error() gives the
// system's reason where not.
class IniDestination {
public:
  virtual bool open(std::uint64_t size) = 0;
  virtual ini::Sink sink() = 0;
  virtual bool finish() = 0;
  virtual SystemError error() const = 0;

protected:
  ~IniDestination() = default;
};

// What every way of writing shares: the selection, its checks, the buffer
// and the text, to `destination`.
ExportResult writeIniTo(const WordList &list, const char *prefix, std::size_t prefixSize,
                        IniDestination &destination, const LentThreads *lent = nullptr);

} // namespace lexorn
