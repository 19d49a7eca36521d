// unique(): every entry equal to the one before it dropped, on a sorted list
// segment by segment side by side, and in groups of segments on the
// threads that a program lends.

#include "word_list.h"

#include "machine/side_by_side.h"
#include "platform/memory.h"

#include <atomic>
#include <cstdint>

namespace lexorn {

void WordList::unique(const LentThreads *lent) {
  if (count_ < 2)
    return;
  if (sorted_)
    uniqueSorted(lent);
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

// What one walk of unique() drops: the nodes, for the arena, and their
// totals, for the list.
struct WordList::Dropped {
  ReleasedNodes nodes;
  std::size_t count = 0;
  std::size_t entryBytes = 0;
  std::size_t lineFeeds = 0;
};

void WordList::settle(Dropped &dropped) {
  arena_.takeBack(dropped.nodes);
  count_ -= dropped.count;
  entryBytes_ -= dropped.entryBytes;
  lineFeeds_ -= dropped.lineFeeds;
}

// On a sorted list each segment is thinned on its own, several segments side
// by side so that their node loads overlap.  Whether a segment's first node
// repeats the node before it is settled before anything is dropped.  Where
// a program lends threads, the segments are cut into groups of about as
// many nodes, each thinned by one thread.
void WordList::uniqueSorted(const LentThreads *lent) {
  const bool marked = this->marked();
  for (std::size_t i = 0; i < index_.count(); ++i) {
    Segment &segment = index_[i];
    segment.repeatsPrevious = segment.count != 0 && segment.before != nullptr &&
                              repeats(segment.first, segment.before, marked);
  }
  if (!thinInGroups(lent, marked)) {
    Dropped dropped;
    thinSegments(0, index_.count(), marked, dropped);
    settle(dropped);
  }
  index_.join(head_, tail_);
  index_.cover(count_);
  marked_ = false; // the lanes relinked what they kept
  checkSegments();
}

// The segments cut into groups thinned on the lent threads, a group at a
// time each; false, with nothing thinned, where no threads are lent, the
// list is short, or the groups' totals cannot be had.
bool WordList::thinInGroups(const LentThreads *lent, bool marked) {
  if (lent == nullptr || lent->count < 2 || count_ < tuning_.partsFrom)
    return false;
  std::size_t begins[LentThreads::kMostParts + 1];
  const std::size_t groups = cutEvenly(
      index_.count(), count_, lent->partsWanted(),
      [this](std::size_t i) { return index_[i].count; }, begins);
  if (groups < 2)
    return false;
  const HeapArray<Dropped> dropped(groups);
  if (dropped.at == nullptr)
    return false;
  struct Job {
    WordList &list;
    bool marked;
    const std::size_t *begins;
    std::size_t groups;
    Dropped *dropped;
    std::atomic<std::size_t> next;
  } job{*this, marked, begins, groups, dropped.at, {0}};
  const std::size_t threads = lent->count < groups ? lent->count : groups;
  lent->runTogether(
      lent->context, threads,
      [](void *context, std::size_t) {
        Job &job = *static_cast<Job *>(context);
        for (std::size_t g; (g = job.next.fetch_add(1, std::memory_order_relaxed)) < job.groups;)
          job.list.thinSegments(job.begins[g], job.begins[g + 1], job.marked, job.dropped[g]);
      },
      &job);
  for (std::size_t g = 0; g < groups; ++g)
    settle(dropped.at[g]);
  return true;
}

// Thins the segments [begin, end).  A lane links the nodes it keeps to each
// other, as if its segment stood alone, and touches no node of another
// segment; the links across segments are mended once every lane is done.
// After a sort, a node marked as one that differs from the node before it
// differs from the last node kept too (every node between them repeated
// that one), and is kept without a comparison.
void WordList::thinSegments(std::size_t begin, std::size_t end, bool marked, Dropped &dropped) {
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
  auto drop = [this, &dropped](Segment &segment, Node *node) {
    const std::size_t lineFeeds = lineFeedsOf(node);
    SegmentIndex::forget(segment, node, lineFeeds);
    dropped.count += 1;
    dropped.entryBytes += node->size();
    dropped.lineFeeds += lineFeeds;
    dropped.nodes.add(node);
  };
  std::size_t nextSegment = begin;
  auto start = [&](Lane &lane) {
    while (nextSegment < end) {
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
      if (segment.repeatsPrevious)
        drop(segment, lane.first);
      return false;
    }
    Node *node = lane.at.node;
    lane.at.advance();
    if (--lane.left != 0)
      prefetchNode(lane.at.node, kComparedBytes);
    if (repeats(node, lane.reference, marked)) {
      drop(segment, node);
    } else {
      lane.reference = node;
      keep(lane, node);
    }
    return true;
  };
  walkSideBySide<Lane>(tuning_.lanes, start, step);
}

} // namespace lexorn
