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

// Eight bytes as an integer that orders like the bytes do.
inline std::uint64_t loadBigEndian(const char *bytes) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
#else
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i)
    word = word << 8 | static_cast<unsigned char>(bytes[i]);
  return word;
#endif
}

// The first eight bytes as an integer that orders like the bytes do.
inline std::uint64_t leadingKey(const Node *node) { return loadBigEndian(node->data()); }

// The leading bytes that fill a machine word, as an integer that orders like
// them: eight on 64-bit targets, four on 32-bit ones, where a word compares
// in one instruction and a pair of them with a pointer fits the registers.
using WordKey = std::uintptr_t;
constexpr std::size_t kWordKeyBytes = sizeof(WordKey);

inline WordKey leadingWordKey(const Node *node) {
  if constexpr (kWordKeyBytes == 8) {
    return static_cast<WordKey>(loadBigEndian(node->data()));
  } else {
    std::uint32_t word;
    std::memcpy(&word, node->data(), sizeof word);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<WordKey>(__builtin_bswap32(word));
#else
    return static_cast<WordKey>(loadBigEndian(node->data()) >> 32);
#endif
  }
}

// The first byte of an entry, or 0 for the empty entry.
inline unsigned leadingByte(const Node *node) {
  return static_cast<unsigned char>(node->data()[0]);
}

// Three-way byte order of two entries known to agree on their first
// `known` bytes, or on all bytes of the shorter one where it is shorter.
inline int compareFrom(const Node *a, const Node *b, std::size_t known) {
  const std::size_t common = a->size < b->size ? a->size : b->size;
  if (common > known) {
    int order = std::memcmp(a->data() + known, b->data() + known, common - known);
    if (order != 0)
      return order;
  }
  return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

// Most entries are words of a few bytes, for which a call of the C library
// costs more than the work; on 32-bit targets, with their position-
// independent calls, much more.  Every node stores at least eight bytes,
// zero after the entry, so that short entries compare as whole words.
inline bool sameEntry(const Node *a, const Node *b) {
  const std::uint32_t size = a->size;
  if (size != b->size)
    return false;
  if (size <= Node::kKeyBytes)
    return leadingKey(a) == leadingKey(b);
  if (size <= 2 * Node::kKeyBytes)
    return leadingKey(a) == leadingKey(b) && loadBigEndian(a->data() + size - Node::kKeyBytes) ==
                                                 loadBigEndian(b->data() + size - Node::kKeyBytes);
  return std::memcmp(a->data(), b->data(), size) == 0;
}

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

// Asks for the cache lines of a node's links and of its first `bytes` entry
// bytes: nodes are packed, so a node often spans two lines.
inline void prefetchNode(const Node *node, std::size_t bytes = Node::kKeyBytes) {
  prefetch(node);
  prefetch(reinterpret_cast<const char *>(node) + Node::kDataOffset + bytes - 1);
}

} // namespace lexorn
