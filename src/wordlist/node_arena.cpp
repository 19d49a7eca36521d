/*
 * Serves the node requests that the inline path passes on, and takes nodes back. A pooled size is
 * met from its free list first, then from the current block, then from a new block; larger ones
 * get an allocation of their own on a doubly linked list. Free lists thread through the nodes' own
 * link words, so releaseAll() makes every node handed out invalid.
 */
#include "node_arena.h"

#include "platform/memory.h"

#include <cstdint>

namespace lexorn {

namespace {
constexpr std::size_t blockHeader() {
  return (sizeof(void *) + Node::kAlignment - 1) & ~(Node::kAlignment - 1);
}
} // namespace

Node *NodeArena::allocateElsewhere(std::uint32_t size) noexcept {
  const std::size_t bytes = Node::footprint(size);
  if (!pooled(size))
    return allocateLarge(bytes);

  // Footprints are multiples of four, so each class holds one exact size: on a 64-bit target, 5
  // entry bytes take 20, class 5.
  Node *&reusable = freeNodes_[bytes / Node::kAlignment];
  if (reusable != nullptr) {
    Node *node = reusable;
    reusable = node->chainNext();
    return node;
  }
  // Both pointers start null, so the first request opens a block; later, the old block's tail
  // stays unused.
  if (static_cast<std::size_t>(limit_ - cursor_) < bytes) {
    const std::size_t blockBytes = nextBlockBytes_;
    auto *block = static_cast<Block *>(allocateLargeBlock(blockBytes));
    if (block == nullptr)
      return nullptr;
    if (nextBlockBytes_ < kLastBlockBytes)
      nextBlockBytes_ *= 2;
    block->next = blocks_;
    blocks_ = block;
    cursor_ = reinterpret_cast<char *>(block) + blockHeader();
    limit_ = reinterpret_cast<char *>(block) + blockBytes;
  }
  Node *node = reinterpret_cast<Node *>(cursor_);
  cursor_ += bytes;
  return node;
}

Node *NodeArena::allocateLarge(std::size_t bytes) noexcept {
  // Keeps the sum below from wrapping to a small allocation.
  if (bytes > SIZE_MAX - sizeof(LargeNode))
    return nullptr;
  auto *large = static_cast<LargeNode *>(allocateBytes(sizeof(LargeNode) + bytes));
  if (large == nullptr)
    return nullptr;
  *large = LargeNode{nullptr, largeNodes_};
  if (largeNodes_ != nullptr)
    largeNodes_->before = large;
  largeNodes_ = large;
  return reinterpret_cast<Node *>(large + 1);
}

void NodeArena::releaseLarge(Node *node) noexcept {
  LargeNode *large = reinterpret_cast<LargeNode *>(node) - 1;
  if (large->before != nullptr)
    large->before->after = large->after;
  else
    largeNodes_ = large->after;
  if (large->after != nullptr)
    large->after->before = large->before;
  freeBytes(large);
}

void NodeArena::takeBack(ReleasedNodes &released) noexcept {
  static_assert(ReleasedNodes::kNearBytes <= kLargestPooled, "the near classes are pooled");
  for (std::size_t c = 0; c < ReleasedNodes::kNearClasses; ++c) {
    Node *head = released.heads_[c];
    if (head == nullptr)
      continue;
    released.tails_[c]->setChainNext(freeNodes_[c]);
    freeNodes_[c] = head;
    // The tail may stay stale: add() sets it again when the head is null.
    released.heads_[c] = nullptr;
    holdsReleased_ = true;
  }
  while (Node *node = released.others_) {
    // Read first, since release() overwrites the link or frees the node.
    released.others_ = node->chainNext();
    release(node);
  }
}

void NodeArena::releaseAll() noexcept {
  while (largeNodes_ != nullptr) {
    LargeNode *after = largeNodes_->after;
    freeBytes(largeNodes_);
    largeNodes_ = after;
  }
  while (blocks_ != nullptr) {
    Block *next = blocks_->next;
    freeLargeBlock(blocks_);
    blocks_ = next;
  }
  cursor_ = limit_ = nullptr;
  nextBlockBytes_ = kFirstBlockBytes;
  for (Node *&head : freeNodes_)
    head = nullptr;
  holdsReleased_ = false;
}

} // namespace lexorn
