#pragma once

#include "platform/system_error.h"
#include "wordlist/word_list.h"

#include <cstdint>

namespace lexorn {

class InputFile;

struct LoadResult {
  enum Kind { loaded, cannotOpen, readError, outOfMemory };
  Kind kind;
  SystemError error{}; // the reason that ended the load; none when loaded

  bool operator==(Kind other) const { return kind == other; }
  bool operator!=(Kind other) const { return kind != other; }
};

constexpr std::size_t kWordFileBlockBytes = std::size_t{1} << 20;
// A line is read in pieces of at most this many bytes, its LF included: a
// longer one gives several entries, as fgets() with a buffer of 1000 would.
constexpr std::size_t kWordFilePieceBytes = 999;

// Told the bytes read so far after each block, for a progress display.
struct LoadProgress {
  void (*report)(void *context, std::uint64_t bytesRead);
  void *context;
};

// Appends the lines of the word file at `path` to the end of `list`.  On any
// result but `loaded` the list is left exactly as it was.  The file is read
// in blocks of `blockBytes`; tests choose small ones to reach every boundary.
LoadResult loadWordFile(WordList &list, const char *path,
                        std::size_t blockBytes = kWordFileBlockBytes,
                        const LoadProgress *progress = nullptr);

// The same for a file already open, read to its end and left open; a block
// size of 0 is the default one.
LoadResult loadWordsFrom(WordList &list, InputFile &file, std::size_t blockBytes,
                         const LoadProgress *progress);

} // namespace lexorn
