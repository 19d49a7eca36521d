#pragma once

#include "machine/prefetch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// One entry of the word list with its link, a node of an XOR-linked list,
// laid out as bytes:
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

  // What the sort that linked a node knew of its entry against the entry of
  // the node before it, kept in the link word's low bit, which no address of
  // a node uses.  Meaningful only while the list says so
  // (WordList::marked()).
  enum Mark : std::uintptr_t {
    kDiffers = 0,   // another entry
    kMayRepeat = 1, // perhaps the same entry: compare to know
  };
  static constexpr std::uintptr_t kMarkBit = 1;
  static_assert(kAlignment > kMarkBit, "no address of a node uses the mark's bit");

  std::uintptr_t links() const { return wholeLinks() & ~kMarkBit; }
  Mark mark() const { return static_cast<Mark>(wholeLinks() & kMarkBit); }
  void setLinks(std::uintptr_t links) { std::memcpy(bytes(), &links, sizeof links); }

  // The neighbour on the other side from `neighbour`; null past an end.
  Node *beyond(const Node *neighbour) const { return fromAddress(links() ^ addressOf(neighbour)); }
  // Makes `before` and `after` this node's neighbours.
  void linkBetween(const Node *before, const Node *after, Mark mark = kDiffers) {
    setLinks((addressOf(before) ^ addressOf(after)) | mark);
  }
  // Swaps one neighbour, `from`, for another, `to`; the mark stays.
  void relink(const Node *from, const Node *to) {
    setLinks(wholeLinks() ^ addressOf(from) ^ addressOf(to));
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
  std::uintptr_t wholeLinks() const {
    std::uintptr_t links;
    std::memcpy(&links, bytes(), sizeof links);
    return links;
  }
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

// The entry bytes that a walk comparing neighbours reads of most nodes: two
// keys, which settle every pair but those that share eight bytes or more.
constexpr std::size_t kComparedBytes = 2 * Node::kKeyBytes;

// Asks for the cache lines of a node's links and of its first `bytes` entry
// bytes: nodes are packed, so a node often spans two lines.
inline void prefetchNode(const Node *node, std::size_t bytes = Node::kKeyBytes) {
  prefetch(node);
  prefetch(reinterpret_cast<const char *>(node) + Node::kDataOffset + bytes - 1);
}

} // namespace lexorn
