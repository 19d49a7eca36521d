#include "appended_merge.h"

#include "machine/side_by_side.h"
#include "platform/memory.h"
#include "sort_nodes.h"

namespace lexorn {

namespace {

bool less(const Node *a, const Node *b) { return compareEntries(a, b) < 0; }

} // namespace

AppendedMerge::~AppendedMerge() { freeBytes(incoming_); }

// 1. reserveNewSegments: room beside the segments, and for a new segment at
//    most for each leading byte that no segment has.
// 2. sortAppended: the appended nodes cut off the list and sorted alone.
// 3. detachSegments: every segment made to stand alone, as unique() leaves
//    them, so that joinSegments() links them again.
// 4. assignNodes: each appended node given the segment it goes into.
// 5. placeNewSegments: the segments that the list lacked put in their places.
// 6. mergeLanes: the segments that take nodes merged side by side.
// 7. splitLongSegments: a segment that grew many times longer than the sort
//    cuts them, cut again where the index has room.
// 8. WordList::joinSegments: the segments linked into one list.
bool AppendedMerge::run() {
  if (!reserveNewSegments())
    return false;
  Node *chain = sortAppended();
  detachSegments();
  assignNodes(chain);
  placeNewSegments();
  mergeLanes();
  splitLongSegments();
  list_.joinSegments();
  list_.sorted_ = true;
  list_.sortedCount_ = list_.count_;
  return true;
}

bool AppendedMerge::reserveNewSegments() {
  bool present[256] = {};
  for (std::size_t i = 0; i < list_.segmentCount_; ++i)
    if (list_.segments_[i].count != 0)
      present[leadingByte(list_.segments_[i].first)] = true;
  const std::size_t appended = list_.count_ - list_.sortedCount_;
  std::size_t newBytes = 0;
  ListCursor back{list_.tail_, nullptr};
  for (std::size_t k = 1;; ++k) {
    const unsigned byte = leadingByte(back.node);
    newBytes += !present[byte];
    present[byte] = true;
    if (k == appended)
      break;
    back.advance();
  }
  firstAppended_ = back.node;
  lastSorted_ = back.after();
  if (list_.segmentCount_ + newBytes > WordList::kMaxSegments)
    return false;
  // One block for both arrays: the call asks for no more than one block
  // beside the sort's scratch.
  static_assert(alignof(Added) <= alignof(Incoming) && sizeof(Incoming) % alignof(Added) == 0,
                "the new segments follow the incoming nodes in one block");
  const std::size_t incomingCount = list_.segmentCount_ + newBytes;
  incoming_ = static_cast<Incoming *>(
      allocateBytes(incomingCount * sizeof(Incoming) + newBytes * sizeof(Added)));
  if (incoming_ == nullptr)
    return false;
  added_ = reinterpret_cast<Added *>(incoming_ + incomingCount);
  return true;
}

Node *AppendedMerge::sortAppended() {
  lastSorted_->relink(firstAppended_, nullptr);
  firstAppended_->relink(lastSorted_, nullptr);
  SortedChain chain;
  sortNodes(ListCursor{firstAppended_, nullptr}, list_.count_ - list_.sortedCount_, list_.tuning_,
            list_.keptScratch_, chain);
  return chain.finish();
}

// A segment's ends lose their links to the nodes outside it: its first
// node's to the node before, its last node's to the first node of the next
// segment that has nodes (none for the last, which the cut left last).
void AppendedMerge::detachSegments() {
  Node *after = nullptr;
  for (std::size_t i = list_.segmentCount_; i-- > 0;) {
    Segment &segment = list_.segments_[i];
    incoming_[i] = Incoming{nullptr, 0};
    if (segment.count == 0)
      continue;
    segment.first->relink(segment.before, nullptr);
    segment.last->relink(after, nullptr);
    after = segment.first;
  }
}

// A node goes into the last segment whose first entry is not after it, so
// that it follows the equal entries there, where that segment has its
// leading byte; else into the next segment, where it has it; else into a
// new segment of its own leading byte, which then stands right after the
// first of those two, or before every segment.  The chain and the segments
// are both in order, so one walk of each settles every node.
void AppendedMerge::assignNodes(Node *chain) {
  const Segment *segments = list_.segments_;
  const std::size_t count = list_.segmentCount_;
  auto usedFrom = [&](std::size_t i) {
    while (i < count && segments[i].count == 0)
      ++i;
    return i;
  };
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t current = kNone;        // the last segment whose first entry is not after the node
  std::size_t upcoming = usedFrom(0); // the segment after it that has nodes
  for (Node *node = chain; node != nullptr; node = node->chainNext()) {
    while (upcoming < count && !less(node, segments[upcoming].first)) {
      current = upcoming;
      upcoming = usedFrom(upcoming + 1);
    }
    const unsigned byte = leadingByte(node);
    Incoming *target = nullptr;
    if (current != kNone && leadingByte(segments[current].first) == byte) {
      target = &incoming_[current];
    } else if (upcoming < count && leadingByte(segments[upcoming].first) == byte) {
      target = &incoming_[upcoming];
    } else {
      const std::size_t before = current != kNone ? current + 1 : upcoming;
      if (addedCount_ == 0 || added_[addedCount_ - 1].before != before ||
          added_[addedCount_ - 1].byte != byte)
        added_[addedCount_++] = Added{before, byte, Incoming{nullptr, 0}};
      target = &added_[addedCount_ - 1].nodes;
    }
    if (target->count++ == 0)
      target->first = node;
  }
}

// Each new segment moves in before the segment it stands before, the ones
// with the same place in the order of their bytes; the segments after them
// move up, from the back.
void AppendedMerge::placeNewSegments() {
  Segment *segments = list_.segments_;
  std::size_t to = list_.segmentCount_ + addedCount_;
  std::size_t k = addedCount_;
  for (std::size_t i = list_.segmentCount_;;) {
    while (k != 0 && added_[k - 1].before == i) {
      --to;
      --k;
      segments[to] = Segment{nullptr, nullptr, nullptr, 0, 0, 0, false};
      incoming_[to] = added_[k].nodes;
    }
    if (i == 0)
      break;
    --i;
    --to;
    segments[to] = segments[i];
    incoming_[to] = incoming_[i];
  }
  list_.segmentCount_ += addedCount_;
}

// Each segment that takes nodes is merged on its own, its nodes and its new
// ones, into a chain that stands alone; a lane touches no node of another
// segment.  A merge starts where the first new node goes where that is among
// the segment's last few nodes, found from its back: a long segment that
// takes entries at or near its end again and again costs no more than they.
void AppendedMerge::mergeLanes() {
  struct Lane {
    Segment *segment;
    ListCursor at;    // the next node of the segment, after the last placed
    std::size_t left; // nodes of the segment from `at` on
    Node *incoming;
    std::size_t incomingLeft;
    bool passedAny; // a node of the segment stands before `at`
  };
  // From the back, up to kBackProbe nodes: the last node not after the first
  // new one, which every new node follows.
  auto startNearTheBack = [](Lane &lane) {
    constexpr std::size_t kBackProbe = 16;
    ListCursor back{lane.segment->last, nullptr}; // walking towards the front
    for (std::size_t behind = 0; behind < kBackProbe && behind < lane.left; ++behind) {
      if (!less(lane.incoming, back.node)) {
        lane.at = ListCursor{back.before, back.node};
        lane.left = behind;
        lane.passedAny = true;
        return;
      }
      back.advance();
    }
  };
  std::size_t nextSegment = 0;
  auto start = [&](Lane &lane) {
    while (nextSegment < list_.segmentCount_) {
      const std::size_t i = nextSegment++;
      if (incoming_[i].count == 0)
        continue;
      Segment &segment = list_.segments_[i];
      lane = Lane{&segment,           ListCursor{segment.first, nullptr},
                  segment.count,      incoming_[i].first,
                  incoming_[i].count, false};
      startNearTheBack(lane);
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
    // `node` goes between lane.at.before and lane.at.node; past the
    // segment's ends there is nothing.
    lane.incoming = node->chainNext();
    Node *before = lane.at.before;
    const bool atBack = lane.left == 0;
    Node *after = atBack ? nullptr : lane.at.node;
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
    segment.lineFeeds += list_.lineFeedsOf(node);
    return --lane.incomingLeft != 0;
  };
  walkSideBySide<Lane>(list_.tuning_.lanes, start, step);
}

// A long stretch appended to a sorted list lands in one segment, and every
// later merge into that segment walks it.  A segment that took nodes and
// holds more than kLongerBy times the nodes a sort gives one is cut into
// pieces of that length, at most kMostPieces, each a chain that stands
// alone, where the index has room for all of them; the segments move up,
// from the back.
void AppendedMerge::splitLongSegments() {
  constexpr std::size_t kLongerBy = 8;
  constexpr std::size_t kMostPieces = 64;
  Segment *segments = list_.segments_;
  const std::size_t length = SortedOrder::segmentLengthOf(list_);
  auto piecesOf = [&](std::size_t i) -> std::size_t {
    if (incoming_[i].count == 0 || segments[i].count / kLongerBy <= length)
      return 1;
    const std::size_t pieces = (segments[i].count + length - 1) / length;
    return pieces < kMostPieces ? pieces : kMostPieces;
  };
  std::size_t added = 0;
  for (std::size_t i = 0; i < list_.segmentCount_; ++i)
    added += piecesOf(i) - 1;
  if (added == 0 || list_.segmentCount_ + added > WordList::kMaxSegments)
    return;

  std::size_t to = list_.segmentCount_ + added;
  for (std::size_t i = list_.segmentCount_; i-- > 0;) {
    const std::size_t pieces = piecesOf(i);
    const Segment whole = segments[i];
    to -= pieces;
    if (pieces == 1) {
      segments[to] = whole;
      continue;
    }
    const std::size_t pieceLength = (whole.count + pieces - 1) / pieces;
    ListCursor at{whole.first, nullptr};
    std::size_t left = whole.count;
    for (std::size_t k = 0; k < pieces; ++k) {
      // Rounding may leave the last pieces empty.
      Segment piece{left != 0 ? at.node : nullptr, nullptr, nullptr, 0, 0, 0, false};
      if (left != 0 && at.before != nullptr) {
        at.node->relink(at.before, nullptr);
        at.before = nullptr;
      }
      for (; piece.count < pieceLength && left != 0; ++piece.count, --left) {
        piece.last = at.node;
        piece.entryBytes += at.node->size();
        piece.lineFeeds += list_.lineFeedsOf(at.node);
        at.advance();
      }
      if (piece.count != 0 && left != 0)
        piece.last->relink(at.node, nullptr);
      segments[to + k] = piece;
    }
  }
  list_.segmentCount_ += added;
}

bool WordList::mergeAppended() { return AppendedMerge(*this).run(); }

} // namespace lexorn
