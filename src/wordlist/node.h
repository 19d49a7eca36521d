#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// One entry of the word list with its links.  The entry's bytes follow the
// header inline, and at least eight bytes are always stored (zero-padded), so
// that the first eight bytes can be loaded as one big-endian key for cheap
// comparisons.  Zero padding orders correctly because no entry holds a NUL.
struct Node {
  Node *next;
  Node *prev;
  std::uint32_t size;

  static constexpr std::size_t kDataOffset = 2 * sizeof(Node *) + sizeof(std::uint32_t);
  static constexpr std::size_t kKeyBytes = 8;

  char *data() { return reinterpret_cast<char *>(this) + kDataOffset; }
  const char *data() const { return reinterpret_cast<const char *>(this) + kDataOffset; }

  // Bytes a node of `size` entry bytes occupies, rounded for pointer alignment.
  static constexpr std::size_t footprint(std::size_t size) {
    std::size_t stored = size < kKeyBytes ? kKeyBytes : size;
    return (kDataOffset + stored + alignof(Node *) - 1) & ~(alignof(Node *) - 1);
  }
};

// The first eight bytes as an integer that orders like the bytes do.
inline std::uint64_t leadingKey(const Node *node) {
  unsigned char b[Node::kKeyBytes];
  std::memcpy(b, node->data(), sizeof b);
  std::uint64_t key = 0;
  for (unsigned char byte : b)
    key = key << 8 | byte;
  return key;
}

// The first byte of an entry, or 0 for the empty entry.
inline unsigned leadingByte(const Node *node) {
  return static_cast<unsigned char>(node->data()[0]);
}

// Byte order, given the two leading keys: unsigned bytes from the first on,
// and a leading part sorts before the longer entry.
inline bool lessThan(const Node *a, std::uint64_t keyA, const Node *b, std::uint64_t keyB) {
  if (keyA != keyB)
    return keyA < keyB;
  // Equal keys: both entries hold the same first min(size, 8) bytes and, when
  // either is shorter than eight, the same length.
  if (a->size <= Node::kKeyBytes || b->size <= Node::kKeyBytes)
    return a->size < b->size;
  std::size_t common = (a->size < b->size ? a->size : b->size) - Node::kKeyBytes;
  int order = std::memcmp(a->data() + Node::kKeyBytes, b->data() + Node::kKeyBytes, common);
  if (order != 0)
    return order < 0;
  return a->size < b->size;
}

inline bool lessThan(const Node *a, const Node *b) {
  return lessThan(a, leadingKey(a), b, leadingKey(b));
}

inline bool sameEntry(const Node *a, const Node *b) {
  return a->size == b->size && std::memcmp(a->data(), b->data(), a->size) == 0;
}

// How many LF bytes an entry holds; each becomes CR LF when written.
inline std::size_t countLineFeeds(const char *bytes, std::size_t size) {
  std::size_t count = 0;
  const char *end = bytes + size;
  while (const void *hit = std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes))) {
    ++count;
    bytes = static_cast<const char *>(hit) + 1;
  }
  return count;
}

inline void prefetch(const void *address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

} // namespace lexorn
