#pragma once

#include "node.h"
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

// Hands out nodes from large blocks in the order they are asked for, so that
// a list built by appending lies in memory in list order.  A released node
// goes to a free list of its size class and is reused by the next node of that
// size; the blocks themselves are returned by releaseAll().  Nodes too large
// for a block get an allocation of their own, returned at once on release;
// the arena keeps those on a plain list of its own, so that releaseAll()
// returns them too and leak checkers see them reachable, as the list's own
// links, XORed, do not show them.
class NodeArena;

// Nodes that one walk releases, held apart from the arena, so that walks on
// several threads may release nodes at once; the arena takes them back in
// one step (NodeArena::takeBack()).  Nodes of the small classes, which
// nearly every entry's is, wait on lists of their class, spliced whole into
// the arena's: no node is touched again.  The others wait on one chain.
class ReleasedNodes {
public:
  void add(Node *node) noexcept {
    const std::size_t bytes = Node::footprint(node->size());
    if (bytes > kNearBytes) {
      node->setChainNext(others_);
      others_ = node;
      return;
    }
    Node *&head = heads_[bytes / Node::kAlignment];
    if (head == nullptr)
      tails_[bytes / Node::kAlignment] = node;
    node->setChainNext(head);
    head = node;
  }

private:
  friend class NodeArena;
  static constexpr std::size_t kNearBytes = 256;
  static constexpr std::size_t kNearClasses = kNearBytes / Node::kAlignment + 1;

  Node *heads_[kNearClasses] = {};
  Node *tails_[kNearClasses] = {};
  Node *others_ = nullptr;
};
static_assert(sizeof(ReleasedNodes) <= std::size_t{2} << 10,
              "unique() holds one on the stack of the host's thread");

class NodeArena {
public:
  NodeArena() = default;
  NodeArena(const NodeArena &) = delete;
  NodeArena &operator=(const NodeArena &) = delete;
  ~NodeArena() { releaseAll(); }

  // A node with room for `size` entry bytes, or null when memory runs out.
  // Inline where the next node of a block serves, as for every line of a
  // word file loaded into a fresh list.
  Node *allocate(std::uint32_t size) noexcept {
    const std::size_t bytes = Node::footprint(size);
    if (pooled(size) && freeNodes_[bytes / Node::kAlignment] == nullptr &&
        static_cast<std::size_t>(limit_ - cursor_) >= bytes) {
      Node *node = reinterpret_cast<Node *>(cursor_);
      cursor_ += bytes;
      return node;
    }
    return allocateElsewhere(size);
  }
  // Inline: unique() releases a node for every repeat it drops.
  void release(Node *node) noexcept {
    const std::uint32_t size = node->size();
    if (!pooled(size)) {
      releaseLarge(node);
      return;
    }
    Node *&reusable = freeNodes_[Node::footprint(size) / Node::kAlignment];
    node->setChainNext(reusable);
    reusable = node;
    holdsReleased_ = true;
  }
  // The current block's free room, for a caller that cuts many nodes from it
  // in a row with the cursor in a register; it hands the cursor back with
  // settle() before anything else asks the arena for a node.  Only while no
  // released node waits to be reused, since those go first.
  struct Room {
    char *cursor;
    char *limit;
  };
  bool holdsReleased() const { return holdsReleased_; }
  Room lend() const { return Room{cursor_, limit_}; }
  void settle(char *cursor) { cursor_ = cursor; }
  // Takes back every node of `released`, which is empty after.
  void takeBack(ReleasedNodes &released) noexcept;
  // Frees every block and every node with an allocation of its own.
  void releaseAll() noexcept;

  static bool pooled(std::size_t size) { return Node::footprint(size) <= kLargestPooled; }

private:
  // Blocks grow from the first size to the last, so that a small list stays
  // small and a large one lies in few, huge-page-sized blocks.
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kLastBlockBytes = std::size_t{32} << 20;
  static constexpr std::size_t kLargestPooled = 4096;
  static constexpr std::size_t kClassCount = kLargestPooled / Node::kAlignment + 1;

  struct Block {
    Block *next;
  };
  // What precedes a node with an allocation of its own.
  struct LargeNode {
    LargeNode *before;
    LargeNode *after;
  };
  static_assert(sizeof(LargeNode) % Node::kAlignment == 0, "the node after it stays aligned");

  // A reused node, a node of a new block or a large one.
  Node *allocateElsewhere(std::uint32_t size) noexcept;
  Node *allocateLarge(std::size_t bytes) noexcept;
  void releaseLarge(Node *node) noexcept;

  Block *blocks_ = nullptr;
  std::size_t nextBlockBytes_ = kFirstBlockBytes;
  char *cursor_ = nullptr;
  char *limit_ = nullptr;
  Node *freeNodes_[kClassCount] = {};
  LargeNode *largeNodes_ = nullptr;
  bool holdsReleased_ = false;
};

} // namespace lexorn
