#include "word_list.h"

#include "side_by_side.h"

#include <cstring>
#include <limits>

namespace lexorn {

bool WordList::append(const char *bytes, std::size_t size) {
  return appendNode(bytes, size, countLineFeeds(bytes, size));
}

bool WordList::appendNode(const char *bytes, std::size_t size, std::size_t lineFeeds) {
  if (size > std::numeric_limits<std::uint32_t>::max() - Node::footprint(0))
    return false;
  const auto size32 = static_cast<std::uint32_t>(size);
  Node *node = arena_.allocate(size32);
  if (node == nullptr)
    return false;
  node->size = size32;
  char *data = node->data();
  if (size < Node::kKeyBytes)
    std::memset(data + size, 0, Node::kKeyBytes - size);
  copyBytes(data, bytes, size);

  node->next = nullptr;
  node->prev = tail_;
  if (tail_ != nullptr)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;

  ++count_;
  entryBytes_ += size;
  lineFeeds_ += lineFeeds;
  if (!NodeArena::pooled(size32))
    ++largeNodes_;
  sorted_ = false;
  return true;
}

void WordList::unlink(Node *node) {
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    head_ = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else
    tail_ = node->prev;
  release(node);
}

void WordList::release(Node *node) {
  const std::size_t lineFeeds = lineFeedsOf(node);
  --count_;
  entryBytes_ -= node->size;
  lineFeeds_ -= lineFeeds;
  if (!NodeArena::pooled(node->size))
    --largeNodes_;
  arena_.release(node);
}

void WordList::clear() {
  // Only nodes with an allocation of their own need a walk; the blocks that
  // hold every other node go back in one sweep.
  for (Node *node = head_; node != nullptr && largeNodes_ != 0;) {
    Node *next = node->next;
    if (!NodeArena::pooled(node->size)) {
      arena_.release(node);
      --largeNodes_;
    }
    node = next;
  }
  arena_.releaseAll();
  head_ = tail_ = nullptr;
  count_ = entryBytes_ = lineFeeds_ = largeNodes_ = 0;
  sorted_ = false;
  segmentCount_ = 0;
}

SegmentRange WordList::segmentsLeadingWith(unsigned char byte) const {
  std::size_t i = 0;
  while (i < segmentCount_ && (segments_[i].count == 0 || leadingByte(segments_[i].first) < byte))
    ++i;
  const std::size_t begin = i;
  while (i < segmentCount_ && (segments_[i].count == 0 || leadingByte(segments_[i].first) == byte))
    ++i;
  return SegmentRange{begin, i};
}

void WordList::rollback(const Mark &mark) {
  while (tail_ != mark.tail)
    unlink(tail_);
  sorted_ = mark.sorted;
}

void WordList::unique() {
  if (count_ < 2)
    return;
  if (sorted_)
    uniqueSorted();
  else
    uniqueUnsorted();
}

// Every entry equal to the last one kept is dropped; that is the same as
// dropping every entry equal to the one right before it.
void WordList::uniqueUnsorted() {
  Node *reference = head_;
  for (Node *node = reference->next; node != nullptr;) {
    Node *next = node->next;
    prefetch(next);
    if (sameEntry(node, reference))
      unlink(node);
    else
      reference = node;
    node = next;
  }
}

// On a sorted list each segment is thinned on its own, several segments side
// by side so that their node loads overlap.  Whether a segment's first node
// repeats the node before it is settled before anything is unlinked.
void WordList::uniqueSorted() {
  for (std::size_t i = 0; i < segmentCount_; ++i) {
    Segment &segment = segments_[i];
    segment.repeatsPrevious = segment.first != nullptr && segment.first->prev != nullptr &&
                              sameEntry(segment.first, segment.first->prev);
  }

  struct Lane {
    Segment *segment;
    Node *reference;
    Node *node;
    Node *firstKept;
    std::size_t left;
  };
  std::size_t nextSegment = 0;
  auto start = [&](Lane &lane) {
    while (nextSegment < segmentCount_) {
      Segment &segment = segments_[nextSegment++];
      if (segment.count == 0)
        continue;
      lane.segment = &segment;
      lane.reference = segment.first;
      lane.node = segment.first->next;
      lane.firstKept = segment.repeatsPrevious ? nullptr : segment.first;
      lane.left = segment.count - 1;
      if (lane.left != 0)
        prefetchNode(lane.node, 16);
      return true;
    }
    return false;
  };
  auto step = [&](Lane &lane) {
    Segment &segment = *lane.segment;
    if (lane.left == 0) {
      if (segment.repeatsPrevious) {
        forget(segment, segment.first);
        unlink(segment.first);
      }
      segment.first = segment.count == 0 ? nullptr : lane.firstKept;
      return false;
    }
    Node *node = lane.node;
    lane.node = node->next;
    if (--lane.left != 0)
      prefetchNode(lane.node, 16);
    if (sameEntry(node, lane.reference)) {
      forget(segment, node);
      unlink(node);
    } else {
      lane.reference = node;
      if (lane.firstKept == nullptr)
        lane.firstKept = node;
    }
    return true;
  };
  walkSideBySide<Lane>(tuning_.lanes, start, step);
}

} // namespace lexorn
