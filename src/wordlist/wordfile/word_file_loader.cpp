// The word-file format: bytes split into lines at LF.  Every CR is dropped
// before lines are formed, the first 0x1A ends the input, lines are taken in
// pieces of at most 999 bytes (the LF included), a piece counts only up to
// its first NUL, its LF is removed and an empty piece is skipped.  These are
// the rules of a 1000-byte fgets() over a text-mode stream, applied here to
// large blocks so that every platform gives the same entries.

#include "word_file_loader.h"

#include "machine/bit_scan.h"
#include "machine/byte_search.h"
#include "platform/input_file.h"
#include "platform/memory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lexorn {

namespace {

constexpr std::size_t kPieceBytes = kWordFilePieceBytes;
constexpr char kEndMark = 0x1A;

// Removes every CR from [begin, end) and returns the new end.
char *dropCarriageReturns(char *begin, char *end) {
  char *cr = static_cast<char *>(findByte(begin, static_cast<std::size_t>(end - begin), '\r'));
  if (cr == nullptr)
    return end;
  char *out = cr;
  for (const char *in = cr + 1; in < end; ++in)
    if (*in != '\r')
      *out++ = *in;
  return out;
}

class PieceReader {
public:
  PieceReader(WordList &list, char *buffer, std::size_t blockBytes, const LoadProgress *progress)
      : list_(list), buffer_(buffer), blockBytes_(blockBytes), progress_(progress) {}

  // Reads the whole file, appending as it goes.
  LoadResult::Kind readAll(InputFile &file) {
    std::size_t carried = 0;
    std::uint64_t read = 0;
    bool ended = false;
    while (!ended) {
      char *fresh = buffer_ + carried;
      std::size_t got = 0;
      if (!file.read(fresh, blockBytes_, got))
        return LoadResult::readError;
      read += got;
      if (progress_ != nullptr)
        progress_->report(progress_->context, read);
      char *end = fresh + got;
      // Lines in whole blocks of plain bytes go first.  The walk stops at a
      // block that holds a CR, the end mark or a NUL, which ask for more than
      // a split into lines; the bytes carried over have had their CRs
      // dropped and hold no end mark, but may hold a NUL.
      const char *walked = buffer_;
      if (!appendMaskedLines(walked, end))
        return LoadResult::outOfMemory;
      char *from = buffer_ + (walked - buffer_);
      if (char *mark = findByte(from, static_cast<std::size_t>(end - from), kEndMark)) {
        end = mark;
        ended = true;
      }
      end = dropCarriageReturns(from, end);
      ended = ended || file.atEnd();
      const bool hasNul = findByte(from, static_cast<std::size_t>(end - from), '\0') != nullptr;

      const char *rest = nullptr;
      if (!appendPieces(from, end, ended, hasNul, rest))
        return LoadResult::outOfMemory;
      // Less than one piece is left; it moves to the front of the buffer.
      carried = static_cast<std::size_t>(end - rest);
      std::memmove(buffer_, rest, carried);
    }
    return LoadResult::loaded;
  }

private:
  // Appends every whole piece in [begin, end); at the end of the input the
  // last, partial one too.  `rest` is set to the first byte not taken.
  // `hasNul` tells whether a NUL is among them.
  bool appendPieces(const char *begin, const char *end, bool atEnd, bool hasNul,
                    const char *&rest) {
    const char *at = begin;
    if (!hasNul && !appendMaskedLines(at, end))
      return false;
    return appendSearchedPieces(at, end, atEnd, hasNul, rest);
  }

  // Lines from `at` on, found a mask of LFs at a time: one mask of a block's
  // LFs is walked bit by bit, where a search per line would start afresh for
  // every line, and the list appends what the walk finds with its state in
  // registers.  The walk ends before a block that holds a CR, the end mark or
  // a NUL, and where less than a block is left before `end`; `at` is left at
  // the first piece not taken.
  bool appendMaskedLines(const char *&at, const char *end) {
#if LEXORN_SSE2
    const char *line = at;
    const char *nextBlock = line;
    const char *block = nullptr;
    ByteMask lineFeeds = 0;
    // Where a line longer than a piece stops the walk, its LF.
    const char *longLineFeed = nullptr;
    const auto walk = [&](LineSpan &next) {
      for (;;) {
        while (lineFeeds == 0) {
          if (end - nextBlock < static_cast<std::ptrdiff_t>(kByteMaskBytes))
            return false;
          if (!byteMaskUnlessAny(nextBlock, '\n', '\r', kEndMark, '\0', lineFeeds))
            return false;
          block = nextBlock;
          nextBlock += kByteMaskBytes;
        }
        const char *lineFeed = block + trailingZeros(lineFeeds);
        lineFeeds &= lineFeeds - 1;
        const auto size = static_cast<std::size_t>(lineFeed - line);
        if (size >= kPieceBytes) {
          longLineFeed = lineFeed;
          return false;
        }
        next = LineSpan{line, size};
        line = lineFeed + 1;
        if (size != 0)
          return true;
      }
    };
    for (;;) {
      if (!list_.appendEach(walk))
        return false;
      if (longLineFeed == nullptr)
        break;
      // A line longer than a piece goes piece by piece; its LF ends the last.
      const char *taken = nullptr;
      if (!appendSearchedPieces(line, longLineFeed + 1, true, false, taken))
        return false;
      line = longLineFeed + 1;
      longLineFeed = nullptr;
    }
    at = line;
#else
    (void)at;
    (void)end;
#endif
    return true;
  }

  // The same as appendPieces() from `at`, one search for each piece.
  bool appendSearchedPieces(const char *at, const char *end, bool atEnd, bool hasNul,
                            const char *&rest) {
    while (at < end) {
      const std::size_t left = static_cast<std::size_t>(end - at);
      const std::size_t window = left < kPieceBytes ? left : kPieceBytes;
      const char *lf = findByte(at, window, '\n');
      const char *pieceEnd;
      if (lf != nullptr)
        pieceEnd = lf + 1;
      else if (left >= kPieceBytes || atEnd)
        pieceEnd = at + window;
      else
        break;
      if (!appendPiece(at, static_cast<std::size_t>(pieceEnd - at), hasNul))
        return false;
      at = pieceEnd;
    }
    rest = at;
    return true;
  }

  bool appendPiece(const char *piece, std::size_t size, bool mayHoldNul) {
    if (mayHoldNul) {
      if (const char *nul = findByte(piece, size, '\0'))
        size = static_cast<std::size_t>(nul - piece);
    }
    if (size != 0 && piece[size - 1] == '\n')
      --size;
    return size == 0 || list_.appendLine(piece, size);
  }

  WordList &list_;
  char *buffer_;
  std::size_t blockBytes_;
  const LoadProgress *progress_;
};

} // namespace

LoadResult loadWordsFrom(WordList &list, InputFile &file, std::size_t blockBytes,
                         const LoadProgress *progress) {
  if (blockBytes == 0)
    blockBytes = kWordFileBlockBytes;
  // Room for one block behind the part of a piece carried over, and a key's
  // bytes past it: the list reads eight bytes of every line, however short.
  // Zeroed, so that those bytes are never uninitialised.
  char *buffer =
      static_cast<char *>(allocateZeroedBytes(kPieceBytes + blockBytes + Node::kKeyBytes));
  if (buffer == nullptr)
    return {LoadResult::outOfMemory, ENOMEM};

  // Whatever ends the load early, a failure or the unwind of a cancelled
  // thread inside a read, leaves the list as it was.
  struct Undo {
    WordList &list;
    const WordList::Mark mark;
    char *buffer;
    bool keep = false;
    ~Undo() {
      freeBytes(buffer);
      if (!keep)
        list.rollback(mark);
    }
  } undo{list, list.mark(), buffer};
  const LoadResult::Kind kind = PieceReader(list, buffer, blockBytes, progress).readAll(file);
  undo.keep = kind == LoadResult::loaded;
  if (undo.keep)
    return {kind, 0};
  return {kind, kind == LoadResult::readError ? file.error() : SystemError(ENOMEM)};
}

LoadResult loadWordFile(WordList &list, const char *path, std::size_t blockBytes,
                        const LoadProgress *progress) {
  InputFile file;
  if (!file.open(path))
    return {LoadResult::cannotOpen, file.error()};
  return loadWordsFrom(list, file, blockBytes, progress);
}

} // namespace lexorn
