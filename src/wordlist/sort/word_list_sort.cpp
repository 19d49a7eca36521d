// sort(): the order of the whole list, or of the entries appended since the
// list was last sorted, merged into it.

#include "machine/side_by_side.h"
#include "merge_sort.h"
#include "platform/memory.h"
#include "radix_sort.h"
#include "sorted_order.h"
#include "wordlist/word_list.h"

namespace lexorn {

namespace {

// Three-way byte order of two entries.
int compareEntries(const Node *a, const Node *b) {
  const std::uint64_t aKey = leadingKey(a);
  const std::uint64_t bKey = leadingKey(b);
  if (aKey != bKey)
    return aKey < bKey ? -1 : 1;
  return differenceFrom(a->data(), a->size(), b->data(), b->size(), 0).order;
}

bool less(const Node *a, const Node *b) { return compareEntries(a, b) < 0; }

// Sorts the `count` nodes from `start` on, handing them to `out` in order:
// by the radix sort, or, for short lists and where its scratch cannot be
// had, by the merge sort.
template <typename Sink>
void sortNodes(ListCursor start, std::size_t count, const ListTuning &tuning, Sink &out) {
  if (!tuning.mergeSortOnly && count >= tuning.mergeSortBelow &&
      radixSort(start, count, tuning, out))
    return;
  mergeSort(start, count, tuning, out);
}

// Hands over a list already in order, or in reverse order, in one walk, and
// says so; false, with nothing handed over, for any other list.  Equal
// entries keep their order either way.
bool handOverInOrder(ListCursor front, Node *back, SortedOrder &out) {
  bool ascending = true;
  bool descending = true;
  for (ListCursor at = front; at.node != back && (ascending || descending); at.advance()) {
    const int order = compareEntries(at.node, at.after());
    ascending = ascending && order <= 0;
    descending = descending && order >= 0;
  }
  if (ascending) {
    for (ListCursor at = front; at.node != nullptr;) {
      Node *node = at.node;
      at.advance();
      out.put(node);
    }
    return true;
  }
  if (!descending)
    return false;
  // From the back, each run of equal entries walked forward.
  for (ListCursor at{back, nullptr}; at.node != nullptr;) {
    ListCursor past = at;
    past.advance();
    std::size_t run = 1;
    for (; past.node != nullptr && sameEntry(past.node, at.node); past.advance())
      ++run;
    ListCursor forward{past.before, past.node};
    for (std::size_t k = 0; k < run; ++k) {
      Node *node = forward.node;
      forward.advance();
      out.put(node);
    }
    at = past;
  }
  return true;
}

} // namespace

void WordList::sort() {
  if (count_ < 2 || sorted_)
    return;
  if (sortedCount_ >= 2 && count_ - sortedCount_ <= sortedCount_ && mergeAppended())
    return;
  // A list sorted before is in order up to its appended entries: the walk
  // that would find it so is not worth its cache misses.  The merge sort
  // finds a short list in order by its keys; two entries are one comparison
  // either way.
  SortedOrder out(*this);
  if (sortedCount_ != 0 || (count_ > 2 && count_ < tuning_.mergeSortBelow) ||
      !handOverInOrder(start(), tail_, out))
    sortNodes(start(), count_, tuning_, out);
  out.finish();
}

// The appended nodes are cut off the list and sorted on their own into a
// chain.  A pass over it and the segments gives each of them the segment it
// goes into: the last whose first entry is not after it, so that it follows
// the equal entries there; a segment of its own where none of its leading
// byte is there.  Then the segments that take new nodes are walked side by
// side, each merging its nodes in.  A lane touches no node of another
// segment: the links across segments are mended once every lane is done.
bool WordList::mergeAppended() {
  // A new segment at most for each leading byte of the appended entries
  // that no segment has.
  bool present[256] = {};
  for (std::size_t i = 0; i < segmentCount_; ++i)
    if (segments_[i].count != 0)
      present[leadingByte(segments_[i].first)] = true;
  const std::size_t appended = count_ - sortedCount_;
  std::size_t newBytes = 0;
  ListCursor back{tail_, nullptr};
  for (std::size_t k = 1;; ++k) {
    const unsigned byte = leadingByte(back.node);
    newBytes += !present[byte];
    present[byte] = true;
    if (k == appended)
      break;
    back.advance();
  }
  if (segmentCount_ + newBytes > kMaxSegments)
    return false;
  // Beside each segment: the first of the appended nodes that go into it,
  // how many, and the node that came after it before.
  struct Incoming {
    Node *first;
    std::size_t count;
    Node *after;
  };
  auto *incoming =
      static_cast<Incoming *>(allocateBytes((segmentCount_ + newBytes) * sizeof(Incoming)));
  if (incoming == nullptr)
    return false;
  Node *firstAppended = back.node;
  Node *lastSorted = back.after();
  lastSorted->relink(firstAppended, nullptr);
  firstAppended->relink(lastSorted, nullptr);
  SortedChain chain;
  sortNodes(ListCursor{firstAppended, nullptr}, appended, tuning_, chain);

  // What each segment's first and last nodes are linked to now.
  Node *next = nullptr;
  for (std::size_t i = segmentCount_; i-- > 0;) {
    incoming[i] = Incoming{nullptr, 0, next};
    if (segments_[i].count != 0)
      next = segments_[i].first;
  }
  auto leading = [&](std::size_t i) {
    return segments_[i].count != 0 ? segments_[i].first : incoming[i].first;
  };
  auto nextUsed = [&](std::size_t from) {
    while (from < segmentCount_ && leading(from) == nullptr)
      ++from;
    return from;
  };
  auto insertSegment = [&](std::size_t at) {
    for (std::size_t i = segmentCount_; i > at; --i) {
      segments_[i] = segments_[i - 1];
      incoming[i] = incoming[i - 1];
    }
    ++segmentCount_;
    segments_[at] = Segment{nullptr, nullptr, nullptr, 0, 0, 0, false};
    incoming[at] = Incoming{nullptr, 0, nullptr};
    return at;
  };
  std::size_t current = nextUsed(0);
  for (Node *node = chain.finish(); node != nullptr; node = node->chainNext()) {
    for (std::size_t n = nextUsed(current + 1);
         n < segmentCount_ && current < segmentCount_ && !less(node, leading(n));
         n = nextUsed(n + 1))
      current = n;
    const unsigned byte = leadingByte(node);
    std::size_t target = current;
    if (current == segmentCount_) {
      target = insertSegment(segmentCount_);
    } else if (less(node, leading(current))) {
      // Before every segment.
      if (leadingByte(leading(current)) != byte)
        target = insertSegment(current);
    } else if (leadingByte(leading(current)) != byte) {
      const std::size_t n = nextUsed(current + 1);
      target =
          n < segmentCount_ && leadingByte(leading(n)) == byte ? n : insertSegment(current + 1);
    }
    if (incoming[target].count++ == 0)
      incoming[target].first = node;
    current = target;
  }

  struct Lane {
    Segment *segment;
    Node *after;      // the node after the segment, as its last node's link has it
    ListCursor at;    // the next node of the segment, after the last placed
    std::size_t left; // nodes of the segment from `at` on
    Node *incoming;
    std::size_t incomingLeft;
    bool passedAny; // a node of the segment stands before `at`
  };
  std::size_t nextSegment = 0;
  auto start = [&](Lane &lane) {
    while (nextSegment < segmentCount_) {
      const std::size_t i = nextSegment++;
      if (incoming[i].count == 0)
        continue;
      Segment &segment = segments_[i];
      lane = Lane{&segment,      incoming[i].after, ListCursor{segment.first, segment.before},
                  segment.count, incoming[i].first, incoming[i].count,
                  false};
      return true;
    }
    return false;
  };
  auto step = [&](Lane &lane) {
    Segment &segment = *lane.segment;
    Node *node = lane.incoming;
    if (lane.left != 0 && !less(node, lane.at.node)) {
      lane.passedAny = true;
      lane.at.advance();
      if (--lane.left != 0)
        prefetchNode(lane.at.node, kComparedBytes);
      return true;
    }
    // `node` goes between lane.at.before and lane.at.node, which stand for
    // the neighbours outside the segment at its ends.
    lane.incoming = node->chainNext();
    Node *before = lane.at.before;
    Node *after = lane.left != 0 ? lane.at.node : lane.after;
    const bool atBack = lane.left == 0;
    node->linkBetween(before, after);
    if (lane.passedAny)
      before->relink(after, node);
    else
      segment.first = node;
    if (!atBack)
      after->relink(before, node);
    else
      segment.last = node;
    lane.at.before = node;
    lane.passedAny = true;
    ++segment.count;
    segment.entryBytes += node->size();
    segment.lineFeeds += lineFeedsOf(node);
    return --lane.incomingLeft != 0;
  };
  walkSideBySide<Lane>(tuning_.lanes, start, step);

  Node *last = nullptr;
  Segment *previous = nullptr;
  Node *previousAfter = nullptr;
  for (std::size_t i = 0; i < segmentCount_; ++i) {
    Segment &segment = segments_[i];
    if (segment.count == 0) {
      segment.before = last;
      segment.first = segment.last = nullptr;
      continue;
    }
    segment.first->relink(segment.before, last);
    if (previous != nullptr)
      previous->last->relink(previousAfter, segment.first);
    else
      head_ = segment.first;
    segment.before = last;
    previous = &segment;
    previousAfter = incoming[i].after;
    last = segment.last;
  }
  if (previous != nullptr)
    previous->last->relink(previousAfter, nullptr);
  freeBytes(incoming);
  tail_ = last;
  sorted_ = true;
  sortedCount_ = count_;
  return true;
}

} // namespace lexorn
