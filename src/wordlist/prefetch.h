#pragma once

#include "node.h"

#include <cstddef>

namespace lexorn {

// Hints that a cache line will be read or written soon; nothing where the
// compiler has no such hint.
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
