#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_search.h"

namespace lexorn {

// Copies `size` bytes, the short ones inline, never touching a byte past
// either end.
inline void copyBytes(char *to, const char *from, std::size_t size) {
  if (size >= 8 && size <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size < 4) {
    for (std::size_t i = 0; i < size; ++i)
      to[i] = from[i];
  } else if (size <= 32) {
    // Where a compiler may turn a memcpy() of unknown size into a string
    // instruction, slow to start for a few bytes.
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + size - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + size - 16, tail, 16);
  } else {
    std::memcpy(to, from, size);
  }
}

// Copies an entry of at most sixteen bytes and zeroes what follows it in the
// first eight, without a branch on its size: sizes of words vary too much to
// be predicted.  Reads eight bytes from `from` even where the entry is
// shorter, so those must be readable; writes `size` bytes or eight, the
// larger.
inline void copyShortPadded(char *to, const char *from, std::size_t size) {
  // Eight bytes from `8 - n` on keep the first n bytes of a word and clear the rest.
  static constexpr unsigned char kKeep[16] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const std::size_t inHead = size < 8 ? size : 8;
  // The last eight bytes, or the first eight where the entry is no longer.
  const std::size_t tailAt = size - inHead;
  std::uint64_t head, tail, keep;
  std::memcpy(&head, from, 8);
  std::memcpy(&tail, from + tailAt, 8);
  std::memcpy(&keep, kKeep + 8 - inHead, 8);
  head &= keep;
  // Up to eight bytes the tail is the head unmasked, so it goes first.
  std::memcpy(to + tailAt, &tail, 8);
  std::memcpy(to, &head, 8);
}

// How many LF bytes an entry holds; each becomes CR LF when written.
inline std::size_t countLineFeeds(const char *bytes, std::size_t size) {
  std::size_t count = 0;
  const char *end = bytes + size;
  while (const char *hit = findByte(bytes, static_cast<std::size_t>(end - bytes), '\n')) {
    ++count;
    bytes = hit + 1;
  }
  return count;
}

} // namespace lexorn
