#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// One entry of the word list with its link, laid out as bytes:
//
//   links  a pointer-sized word: the address of the node before XOR the
//          address of the node after, 0 standing for "none"
//   size   four bytes
//   data   the entry's bytes, at least eight, zero after the entry
//
// Knowing either neighbour of a node gives the other, so one word per node
// lets the list be walked both ways from either end.  Nodes are aligned to
// four bytes only and every field is read with memcpy.  The data always
// holds eight bytes so that they load as one big-endian key for cheap
// comparisons; zero padding orders correctly because no entry holds a NUL.
class Node {
public:
  static constexpr std::size_t kLinkBytes = sizeof(std::uintptr_t);
  static constexpr std::size_t kDataOffset = kLinkBytes + sizeof(std::uint32_t);
  static constexpr std::size_t kAlignment = 4;
  static constexpr std::size_t kKeyBytes = 8;

  Node() = delete;

  std::uint32_t size() const {
    std::uint32_t size;
    std::memcpy(&size, bytes() + kLinkBytes, sizeof size);
    return size;
  }
  void setSize(std::uint32_t size) { std::memcpy(bytes() + kLinkBytes, &size, sizeof size); }

  std::uintptr_t links() const {
    std::uintptr_t links;
    std::memcpy(&links, bytes(), sizeof links);
    return links;
  }
  void setLinks(std::uintptr_t links) { std::memcpy(bytes(), &links, sizeof links); }

  // The neighbour on the other side from `neighbour`; null past an end.
  Node *beyond(const Node *neighbour) const { return fromAddress(links() ^ addressOf(neighbour)); }
  // Makes `before` and `after` this node's neighbours.
  void linkBetween(const Node *before, const Node *after) {
    setLinks(addressOf(before) ^ addressOf(after));
  }
  // Swaps one neighbour, `from`, for another, `to`.
  void relink(const Node *from, const Node *to) {
    setLinks(links() ^ addressOf(from) ^ addressOf(to));
  }

  // While sort() reorders the list the link holds the next node of a chain
  // alone; the final order gets both neighbours again.
  Node *chainNext() const { return fromAddress(links()); }
  void setChainNext(const Node *next) { setLinks(addressOf(next)); }

  char *data() { return bytes() + kDataOffset; }
  const char *data() const { return bytes() + kDataOffset; }

  // Bytes a node of `size` entry bytes occupies.
  static constexpr std::size_t footprint(std::size_t size) {
    std::size_t stored = size < kKeyBytes ? kKeyBytes : size;
    return (kDataOffset + stored + kAlignment - 1) & ~(kAlignment - 1);
  }

  static std::uintptr_t addressOf(const Node *node) {
    return reinterpret_cast<std::uintptr_t>(node);
  }
  static Node *fromAddress(std::uintptr_t address) { return reinterpret_cast<Node *>(address); }

private:
  char *bytes() { return reinterpret_cast<char *>(this); }
  const char *bytes() const { return reinterpret_cast<const char *>(this); }
};

// A place on a walk from front to back: a node and the one before it, which
// together give the one after.
struct ListCursor {
  Node *node;
  Node *before;

  Node *after() const { return node->beyond(before); }
  void advance() {
    Node *next = after();
    before = node;
    node = next;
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

// Bytes `offset` to `offset + 7` of an entry as a big-endian word, zero past
// its end, reading only stored bytes.
inline std::uint64_t keyAt(const Node *node, std::size_t offset) {
  const std::size_t size = node->size();
  const char *data = node->data();
  if (size >= offset + 8)
    return loadBigEndian(data + offset);
  if (size <= offset)
    return 0;
  if (size >= 8)
    return loadBigEndian(data + size - 8) << (8 * (offset + 8 - size));
  // Every node stores eight bytes, zero past the entry.
  return loadBigEndian(data) << (8 * offset);
}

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
  const std::size_t common = a->size() < b->size() ? a->size() : b->size();
  if (common > known) {
    int order = std::memcmp(a->data() + known, b->data() + known, common - known);
    if (order != 0)
      return order;
  }
  return a->size() < b->size() ? -1 : a->size() > b->size() ? 1 : 0;
}

// Most entries are words of a few bytes, for which a call of the C library
// costs more than the work; on 32-bit targets, with their position-
// independent calls, much more.  Every node stores at least eight bytes,
// zero after the entry, so that short entries compare as whole words.
inline bool sameEntry(const Node *a, const Node *b) {
  const std::uint32_t size = a->size();
  if (size != b->size())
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

// The same for a node about to be written.
inline void prefetchForWrite(const void *address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

} // namespace lexorn
