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
  } else {
    std::memcpy(to, from, size);
  }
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
