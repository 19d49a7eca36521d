#pragma once

#include "list_limits.h"
#include "node.h"

#include <cstddef>

namespace lexorn {

// A stretch of the sorted list: `count` nodes from `first` to `last`, all
// with the same leading byte, after `before` (null at the front).  Segments
// let long walks over a sorted list follow many independent chains at once,
// and let a prefix start at its own leading byte.  An empty segment has no
// nodes and only its `before`.
struct Segment {
  Node *first;
  Node *last;
  Node *before;
  std::size_t count;
  std::size_t entryBytes; // bytes of its entries
  std::size_t lineFeeds;  // LF bytes among them
  bool repeatsPrevious;   // scratch for unique()

  ListCursor start() const { return ListCursor{first, before}; }
};

// Segments [begin, end) of a sorted list, by index.
struct SegmentRange {
  std::size_t begin;
  std::size_t end;
};

// The index of a sorted list: its segments in order, and how many nodes at
// the list's front they describe in sorted order (all of them while the
// list is sorted, fewer once entries have been appended).  The sort fills
// it (open()), the appended merge cuts and adds segments (grow()), unique()
// takes nodes out of them (forget()), and both link the segments into one
// list again (join()).
class SegmentIndex {
public:
  static constexpr std::size_t kMax = ListLimits::kMaxSegments;

  std::size_t count() const { return count_; }
  std::size_t room() const { return kMax - count_; }
  Segment *segments() { return segments_; }
  const Segment *segments() const { return segments_; }
  Segment &operator[](std::size_t i) { return segments_[i]; }
  const Segment &operator[](std::size_t i) const { return segments_[i]; }

  std::size_t covered() const { return covered_; }
  void cover(std::size_t nodes) { covered_ = nodes; }

  // No segments, and no nodes described.
  void forgetAll() { count_ = covered_ = 0; }
  // The next segment, beginning at `first` after `before`, or null once the
  // index is full.
  Segment *open(Node *first, Node *before) {
    if (count_ == kMax)
      return nullptr;
    Segment *segment = &segments_[count_++];
    *segment = Segment{first, first, before, 0, 0, 0, false};
    return segment;
  }
  // `more` places after the last segment, which the caller fills while it
  // moves the segments up from the back; at most room().
  void grow(std::size_t more) { count_ += more; }

  // A node that unique() is about to drop leaves its segment's totals.
  static void forget(Segment &segment, const Node *node, std::size_t lineFeeds) {
    --segment.count;
    segment.entryBytes -= node->size();
    segment.lineFeeds -= lineFeeds;
  }

  // The segments of one leading byte, and the empty ones among them.
  SegmentRange leadingWith(unsigned char byte) const;
  // Links the segments, each a chain that stands alone (nothing linked past
  // either end), into one list in segment order; gives every segment its
  // `before`, and the list its ends.
  void join(Node *&head, Node *&tail);

  // What is wrong with the index of a sorted list from `head` of `count`
  // nodes, or null: the segments must follow each other and cover the list
  // in order, each with one leading byte and its own totals right.  For
  // debug builds and tests; it walks the whole list.
  const char *inconsistency(const Node *head, std::size_t count) const;

private:
  // Only the first count_ are ever read, and open() writes each whole: left
  // unwritten until then, the pages of the segments not used take no memory,
  // which counts for the index of each part of a sort in parts.
  Segment segments_[kMax];
  std::size_t count_ = 0;
  std::size_t covered_ = 0;
};

} // namespace lexorn
