#include "word_list.h"

#include "machine/side_by_side.h"

#include <cstring>
#include <limits>

namespace lexorn {

bool WordList::append(const char *bytes, std::size_t size) {
  return appendNode(bytes, size, countLineFeeds(bytes, size));
}

void WordList::settleAppended(Node *tail, std::size_t added, std::size_t addedBytes, char *cursor) {
  // The tail was linked to where a node after it would have gone.
  tail->relink(reinterpret_cast<Node *>(cursor), nullptr);
  tail_ = tail;
  count_ += added;
  entryBytes_ += addedBytes;
  if (added != 0)
    sorted_ = false;
  arena_.settle(cursor);
}

void WordList::unlink(Node *before, Node *node, Node *after) {
  if (before != nullptr)
    before->relink(node, after);
  else
    head_ = after;
  if (after != nullptr)
    after->relink(node, before);
  else
    tail_ = before;
  release(node);
}

std::size_t WordList::countedLineFeeds(const Node *node) {
  return countLineFeeds(node->data(), node->size());
}

// Without LF bytes in the list, as nearly always, a release touches no LF
// count and saves no register: the count is a path of its own.
void WordList::release(Node *node) {
  if (lineFeeds_ != 0)
    return releaseCountingLineFeeds(node);
  drop(node);
}

void WordList::releaseCountingLineFeeds(Node *node) {
  lineFeeds_ -= countLineFeeds(node->data(), node->size());
  drop(node);
}

void WordList::drop(Node *node) {
  --count_;
  entryBytes_ -= node->size();
  arena_.release(node);
}

void WordList::clear() {
  // The arena returns every node at once, with no walk of the list.
  arena_.releaseAll();
  head_ = tail_ = nullptr;
  count_ = entryBytes_ = lineFeeds_ = 0;
  index_.forgetAll();
  sorted_ = marked_ = false;
}

void WordList::rollback(const Mark &mark) {
  while (tail_ != mark.tail)
    unlink(tail_->beyond(nullptr), tail_, nullptr);
  sorted_ = mark.sorted;
  if (count_ < index_.covered())
    index_.cover(0);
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
  index_.cover(0);
  ListCursor at{head_->beyond(nullptr), head_};
  while (at.node != nullptr) {
    Node *after = at.after();
    prefetch(after);
    if (sameEntry(at.node, at.before)) {
      unlink(at.before, at.node, after);
      at.node = after;
    } else {
      at.advance();
    }
  }
}

// On a sorted list each segment is thinned on its own, several segments side
// by side so that their node loads overlap.  Whether a segment's first node
// repeats the node before it is settled before anything is dropped.  A lane
// links the nodes it keeps to each other, as if its segment stood alone, and
// touches no node of another segment; the links across segments are mended
// once every lane is done.  After a sort, a node marked as one that differs
// from the node before it differs from the last node kept too (every node
// between them repeated that one), and is kept without a comparison.
void WordList::uniqueSorted() {
  const bool marked = this->marked();
  auto repeats = [marked](const Node *node, const Node *previous) {
    return (!marked || node->mark() == Node::kMayRepeat) && sameEntry(node, previous);
  };
  for (std::size_t i = 0; i < index_.count(); ++i) {
    Segment &segment = index_[i];
    segment.repeatsPrevious =
        segment.count != 0 && segment.before != nullptr && repeats(segment.first, segment.before);
  }

  struct Lane {
    Segment *segment;
    Node *first; // the segment's first node as the walk found it
    ListCursor at;
    Node *reference;
    Node *lastKept;
    Node *beforeLastKept;
    std::size_t left;
  };
  auto keep = [](Lane &lane, Node *node) {
    if (lane.lastKept != nullptr)
      lane.lastKept->linkBetween(lane.beforeLastKept, node);
    else
      lane.segment->first = node;
    lane.beforeLastKept = lane.lastKept;
    lane.lastKept = node;
  };
  std::size_t nextSegment = 0;
  auto start = [&](Lane &lane) {
    while (nextSegment < index_.count()) {
      Segment &segment = index_[nextSegment++];
      if (segment.count == 0)
        continue;
      lane = Lane{&segment, segment.first, segment.start(),  segment.first,
                  nullptr,  nullptr,       segment.count - 1};
      lane.at.advance();
      if (lane.left != 0)
        prefetchNode(lane.at.node, kComparedBytes);
      if (!segment.repeatsPrevious)
        keep(lane, segment.first);
      return true;
    }
    return false;
  };
  auto step = [&](Lane &lane) {
    Segment &segment = *lane.segment;
    if (lane.left == 0) {
      if (lane.lastKept != nullptr)
        lane.lastKept->linkBetween(lane.beforeLastKept, nullptr);
      segment.last = lane.lastKept;
      // The first node served as the reference until now.
      if (segment.repeatsPrevious) {
        forget(segment, lane.first);
        release(lane.first);
      }
      return false;
    }
    Node *node = lane.at.node;
    lane.at.advance();
    if (--lane.left != 0)
      prefetchNode(lane.at.node, kComparedBytes);
    if (repeats(node, lane.reference)) {
      forget(segment, node);
      release(node);
    } else {
      lane.reference = node;
      keep(lane, node);
    }
    return true;
  };
  walkSideBySide<Lane>(tuning_.lanes, start, step);
  index_.join(head_, tail_);
  index_.cover(count_);
  marked_ = false; // the lanes relinked what they kept
  checkSegments();
}

} // namespace lexorn
