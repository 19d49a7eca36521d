#pragma once

#include "wordlist/word_list.h"

#include <cstddef>
#include <type_traits>

namespace lexorn {

// Builds a sorted list front to back from nodes emitted in order: gives
// every node both of its neighbours and its mark (what the sort knew of it
// against the node before it, for unique()), and records the segments.  The
// sorts emit each node once; until then they may use its link as they like.
class SortedListBuilder {
public:
  explicit SortedListBuilder(WordList &list)
      : list_(list), index_(list.index_), head_(list.head_), segmentLength_(segmentLengthOf(list)) {
    index_.forgetAll();
  }
  // A builder of one part of the list's order, sorted beside the parts
  // before and after it, which takePart() then joins.  A part begins a
  // segment of its own: one more than one builder would cut, at most, for
  // each part.  Its segments go to `index`.
  SortedListBuilder(const SortedListBuilder &whole, SegmentIndex &index)
      : list_(whole.list_), index_(index), head_(partHead_), segmentLength_(whole.segmentLength_) {
    index_.forgetAll();
  }

  // The nodes after which a sort of `list` cuts a segment.  Segments cut so,
  // plus one more at each change of leading byte and where each part of a
  // sort in parts begins, must fit WordList::kMaxSegments.
  static std::size_t segmentLengthOf(const WordList &list) {
    constexpr std::size_t kMostByLength = ListLimits::kMaxLengthSegments;
    std::size_t target = list.tuning_.segments;
    if (target == 0 || target > kMostByLength)
      target = kMostByLength;
    // No division for a list shorter than its target number of segments.
    std::size_t length = list.count_ <= target ? 1 : (list.count_ + target - 1) / target;
    if (length < list.tuning_.segmentLeast)
      length = list.tuning_.segmentLeast;
    return length == 0 ? 1 : length;
  }

  // Inline: the sorts call it for every node.
  void put(Node *node) {
    putAll(1, [node](std::size_t) { return node; });
  }

  // Puts nodeAt(0) to nodeAt(count - 1) in turn, of whose entries the sort
  // knows nothing against the nodes before them.
  template <typename NodeAt> void putAll(std::size_t count, NodeAt &&nodeAt) {
    putAll(count, nodeAt, [](std::size_t) { return Node::kMayRepeat; });
  }

  // The same with markAt(i), what the sort knows of nodeAt(i)'s entry
  // against the node put before it.  The state lives in locals for the
  // loop: a store into a node's bytes may alias anything, so members would
  // be loaded and stored again for every node.
  template <typename NodeAt, typename MarkAt>
  void putAll(std::size_t count, NodeAt &&nodeAt, MarkAt &&markAt) {
    Node *last = last_;
    Node *beforeLast = beforeLast_;
    Node::Mark lastMark = lastMark_;
    Segment *current = current_;
    // The segment's nodes are counted by where it began, `nodes_` places
    // before the first put here (in wrapping arithmetic): a counter beside
    // the byte total would make compilers for 32-bit targets pair the two
    // in a vector register, kept in memory from node to node.
    std::size_t segmentBegin = 0 - nodes_;
    std::size_t entryBytes = entryBytes_;
    std::size_t lineFeeds = lineFeeds_;
    unsigned segmentByte = segmentByte_;
    const std::size_t segmentLength = segmentLength_;
    const bool withLineFeeds = countLineFeeds_;
    for (std::size_t i = 0; i < count; ++i) {
      Node *node = nodeAt(i);
      const Node::Mark mark = markAt(i);
      if (last != nullptr)
        last->linkBetween(beforeLast, node, lastMark);
      else
        head_ = node;
      // A segment ends at every change of leading byte and after
      // segmentLength_ nodes, which keeps their number within
      // WordList::kMaxSegments.
      const unsigned byte = leadingByte(node);
      if (i - segmentBegin == segmentLength || byte != segmentByte || last == nullptr) {
        if (current != nullptr)
          close(*current, last, i - segmentBegin, entryBytes, lineFeeds);
        current = open(node, last);
        segmentByte = byte;
        segmentBegin = i;
        entryBytes = lineFeeds = 0;
      }
      entryBytes += node->size();
      if (withLineFeeds)
        lineFeeds += countLineFeeds(node->data(), node->size());
      beforeLast = last;
      last = node;
      lastMark = mark;
    }
    last_ = last;
    beforeLast_ = beforeLast;
    lastMark_ = lastMark;
    current_ = current;
    nodes_ = count - segmentBegin;
    entryBytes_ = entryBytes;
    lineFeeds_ = lineFeeds;
    segmentByte_ = segmentByte;
  }

  void finish() {
    if (last_ != nullptr)
      last_->linkBetween(beforeLast_, nullptr, lastMark_);
    if (current_ != nullptr)
      close(*current_, last_, nodes_, entryBytes_, lineFeeds_);
    list_.tail_ = last_;
    list_.sorted_ = segmentsFit_;
    list_.marked_ = segmentsFit_;
    index_.cover(segmentsFit_ ? list_.count_ : 0);
  }

  // Ends a part: its nodes a chain that stands alone, its segments closed.
  void finishPart() {
    if (last_ != nullptr)
      last_->linkBetween(beforeLast_, nullptr, lastMark_);
    if (current_ != nullptr)
      close(*current_, last_, nodes_, entryBytes_, lineFeeds_);
    current_ = nullptr;
  }

  // Puts the nodes of a part that finishPart() ended after those put so
  // far, with its segments.  The mark of its first node says nothing
  // against the node before, as at the start of every bucket.
  void takePart(SortedListBuilder &part) {
    if (part.last_ == nullptr)
      return;
    if (current_ != nullptr)
      close(*current_, last_, nodes_, entryBytes_, lineFeeds_);
    current_ = nullptr;
    Node *first = part.partHead_;
    if (last_ != nullptr) {
      last_->linkBetween(beforeLast_, first, lastMark_);
      first->relink(nullptr, last_);
    } else {
      head_ = first;
    }
    for (std::size_t i = 0; i < part.index_.count(); ++i) {
      const Segment &taken = part.index_[i];
      Segment *segment = open(taken.first, i == 0 ? last_ : taken.before);
      if (segment != nullptr)
        close(*segment, taken.last, taken.count, taken.entryBytes, taken.lineFeeds);
    }
    segmentsFit_ = segmentsFit_ && part.segmentsFit_;
    beforeLast_ = part.beforeLast_ != nullptr ? part.beforeLast_ : last_;
    last_ = part.last_;
    lastMark_ = part.lastMark_;
    // The next node put opens a segment of its own.
    segmentByte_ = kNoByte;
    nodes_ = entryBytes_ = lineFeeds_ = 0;
  }

private:
  static constexpr unsigned kNoByte = ~0u;

  // The next segment, beginning at `node`, or null once they are all taken.
  Segment *open(Node *node, Node *before) {
    Segment *segment = index_.open(node, before);
    segmentsFit_ = segmentsFit_ && segment != nullptr;
    return segment;
  }

  static void close(Segment &segment, Node *last, std::size_t nodes, std::size_t entryBytes,
                    std::size_t lineFeeds) {
    segment.last = last;
    segment.count = nodes;
    segment.entryBytes = entryBytes;
    segment.lineFeeds = lineFeeds;
  }

  WordList &list_;
  SegmentIndex &index_;
  Node *partHead_ = nullptr;
  Node *&head_; // the list's, or partHead_ for a part
  Node *last_ = nullptr;
  Node *beforeLast_ = nullptr;
  Node::Mark lastMark_ = Node::kMayRepeat; // last_'s, against the node before it
  std::size_t segmentLength_ = 1;
  const bool countLineFeeds_ = list_.lineFeeds_ != 0;
  // The segment being built and its totals so far.
  Segment *current_ = nullptr;
  std::size_t nodes_ = 0;
  std::size_t entryBytes_ = 0;
  std::size_t lineFeeds_ = 0;
  unsigned segmentByte_ = 0;
  bool segmentsFit_ = true;
};

// Links nodes emitted in order into a null-terminated chain through
// Node::chainNext(), for a part of a list sorted on its own.
class SortedChain {
public:
  template <typename NodeAt> void putAll(std::size_t count, NodeAt &&nodeAt) {
    for (std::size_t i = 0; i < count; ++i)
      put(nodeAt(i));
  }
  // A chain keeps no marks.
  template <typename NodeAt, typename MarkAt>
  void putAll(std::size_t count, NodeAt &&nodeAt, MarkAt &&) {
    putAll(count, nodeAt);
  }
  void put(Node *node) {
    if (last_ != nullptr)
      last_->setChainNext(node);
    else
      first_ = node;
    last_ = node;
  }
  Node *finish() {
    if (last_ != nullptr)
      last_->setChainNext(nullptr);
    return first_;
  }

private:
  Node *first_ = nullptr;
  Node *last_ = nullptr;
};

// Either of the two behind one call, for the run merge, which hands its
// nodes over in batches: one call and one putAll() a batch.
class NodeSink {
public:
  template <typename Sink, typename = std::enable_if_t<!std::is_same_v<Sink, NodeSink>>>
  explicit NodeSink(Sink &sink)
      : sink_(&sink), putAll_([](void *to, Node *const *nodes, std::size_t count) {
          static_cast<Sink *>(to)->putAll(count, [nodes](std::size_t i) { return nodes[i]; });
        }) {}
  void putAll(Node *const *nodes, std::size_t count) const { putAll_(sink_, nodes, count); }

private:
  void *sink_;
  void (*putAll_)(void *, Node *const *, std::size_t);
};

} // namespace lexorn
