#include "appended_merge.h"

#include "machine/side_by_side.h"
#include "platform/memory.h"
#include "sort_nodes.h"

namespace lexorn {

namespace {

bool less(const Node *a, const Node *b) { return compareEntries(a, b) < 0; }

// Appended entries already in order (a sorted file, the list's own entries
// again) are chained as they stand, in the one walk that compares
// neighbours, where a sort would take its passes.  The nodes appended after
// a unique() reuse the released ones, scattered in memory, so that every
// step of a walk waits for its node: a second walk would cost as much as the
// first.  A pair out of order stops the walk, usually within a few nodes,
// and the nodes passed get their list links back; null then.
Node *chainIfInOrder(Node *first) {
  Node *before = nullptr;
  Node *node = first;
  for (;;) {
    Node *next = node->beyond(before);
    if (next == nullptr) {
      if (before != nullptr)
        before->setChainNext(node);
      node->setChainNext(nullptr);
      return first;
    }
    if (compareEntries(node, next) > 0)
      break;
    // A walk needs only the address of the node behind it, not its link.
    if (before != nullptr)
      before->setChainNext(node);
    before = node;
    node = next;
  }
  // The nodes before `before` are chained; it and the rest still linked.
  Node *previous = nullptr;
  for (Node *at = first; before != nullptr && at != before;) {
    Node *next = at->chainNext();
    at->linkBetween(previous, next);
    previous = at;
    at = next;
  }
  return nullptr;
}

} // namespace

AppendedMerge::~AppendedMerge() { freeBytes(incoming_); }

// 1. reserveNewSegments: room beside the segments, and for a new segment at
//    most for each leading byte that no segment has.
// 2. sortAppended: the appended nodes cut off the list and sorted alone,
//    or chained as they stand where they are in order.
// 3. detachSegments: every segment made to stand alone, as unique() leaves
//    them, so that SegmentIndex::join() links them again.
// 4. assignNodes: each appended node given the segment it goes into.
// 5. placeNewSegments: the segments that the list lacked put in their places.
// 6. mergeLanes: the segments that take nodes merged side by side.
// 7. cutSegments: the pieces that the merges cut off long segments made
//    segments of their own.
// 8. SegmentIndex::join: the segments linked into one list.
bool AppendedMerge::run() {
  if (!reserveNewSegments())
    return false;
  Node *chain = sortAppended();
  detachSegments();
  assignNodes(chain);
  placeNewSegments();
  mergeLanes();
  cutSegments();
  list_.index_.join(list_.head_, list_.tail_);
  list_.sorted_ = true;
  list_.marked_ = false; // the merges relinked the segments that took nodes
  list_.index_.cover(list_.count_);
  return true;
}

bool AppendedMerge::reserveNewSegments() {
  bool present[256] = {};
  for (std::size_t i = 0; i < list_.index_.count(); ++i)
    if (list_.index_[i].count != 0)
      present[leadingByte(list_.index_[i].first)] = true;
  const std::size_t appended = list_.count_ - list_.index_.covered();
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
  if (newBytes > list_.index_.room())
    return false;
  // One block for all arrays: the call asks for no more than one block
  // beside the sort's scratch.  A merge that cuts its segment into n pieces
  // takes n - 1 places in the index, and n <= 2 (n - 1) pieces here.
  static_assert(alignof(Added) <= alignof(Incoming) && sizeof(Incoming) % alignof(Added) == 0 &&
                    sizeof(Added) % alignof(Cut) == 0 && sizeof(Cut) % alignof(Piece) == 0,
                "the arrays follow each other in one block");
  const std::size_t incomingCount = list_.index_.count() + newBytes;
  segmentsLeft_ = list_.index_.room() - newBytes;
  piecesLeft_ = 2 * segmentsLeft_;
  incoming_ = static_cast<Incoming *>(
      allocateBytes(incomingCount * (sizeof(Incoming) + sizeof(Cut)) + newBytes * sizeof(Added) +
                    piecesLeft_ * sizeof(Piece)));
  if (incoming_ == nullptr)
    return false;
  added_ = reinterpret_cast<Added *>(incoming_ + incomingCount);
  cuts_ = reinterpret_cast<Cut *>(added_ + newBytes);
  nextPiece_ = reinterpret_cast<Piece *>(cuts_ + incomingCount);
  return true;
}

Node *AppendedMerge::sortAppended() {
  lastSorted_->relink(firstAppended_, nullptr);
  firstAppended_->relink(lastSorted_, nullptr);
  if (Node *chain = chainIfInOrder(firstAppended_))
    return chain;
  SortedChain chain;
  sortNodes(ListCursor{firstAppended_, nullptr}, list_.count_ - list_.index_.covered(),
            list_.tuning_, list_.keptScratch_, chain);
  return chain.finish();
}

// A segment's ends lose their links to the nodes outside it: its first
// node's to the node before, its last node's to the first node of the next
// segment that has nodes (none for the last, which the cut left last).
void AppendedMerge::detachSegments() {
  Node *after = nullptr;
  for (std::size_t i = list_.index_.count(); i-- > 0;) {
    Segment &segment = list_.index_[i];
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
  const Segment *segments = list_.index_.segments();
  const std::size_t count = list_.index_.count();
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
  Segment *segments = list_.index_.segments();
  std::size_t to = list_.index_.count() + addedCount_;
  std::size_t k = addedCount_;
  for (std::size_t i = list_.index_.count();;) {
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
  list_.index_.grow(addedCount_);
}

// Each segment that takes nodes is merged on its own, its nodes and its new
// ones, into a chain that stands alone; a lane touches no node of another
// segment.  A merge starts where the first new node goes where that is among
// the segment's last few nodes, found from its back: a long segment that
// takes entries at or near its end again and again costs no more than they.
// A segment that grows to more than kLongerBy times the length that a sort
// gives a segment is cut into pieces as its merge passes, at most
// kMostPieces, where the index has room; cutSegments() makes each piece a
// segment, so that later merges into a long stretch walk one piece.
void AppendedMerge::mergeLanes() {
  std::size_t nextSegment = 0;
  walkSideBySide<Lane>(
      list_.tuning_.lanes, [&](Lane &lane) { return startLane(lane, nextSegment); },
      [this](Lane &lane) { return step(lane); });
}

// The next segment that takes nodes, from `nextSegment` on, given to
// `lane`; false when none is left.
bool AppendedMerge::startLane(Lane &lane, std::size_t &nextSegment) {
  while (nextSegment < list_.index_.count()) {
    const std::size_t i = nextSegment++;
    cuts_[i] = Cut{nullptr, 0};
    if (incoming_[i].count == 0)
      continue;
    Segment &segment = list_.index_[i];
    lane = Lane{&segment,
                ListCursor{segment.first, nullptr},
                segment.count,
                incoming_[i].first,
                incoming_[i].count,
                nullptr,
                nullptr};
    startNearTheBack(lane);
    lane.piece = cutsInto(lane);
    return true;
  }
  return false;
}

// From the back, up to kBackProbe nodes: the last node not after the first
// new one, which every new node follows.
void AppendedMerge::startNearTheBack(Lane &lane) {
  constexpr std::size_t kBackProbe = 16;
  ListCursor back{lane.segment->last, nullptr}; // walking towards the front
  for (std::size_t behind = 0; behind < kBackProbe && behind < lane.left; ++behind) {
    if (!less(lane.incoming, back.node)) {
      lane.at = ListCursor{back.before, back.node};
      lane.left = behind;
      return;
    }
    back.advance();
  }
}

// The pieces of a segment that grows long, where there is room for them:
// the first open, or null.
AppendedMerge::Piece *AppendedMerge::cutsInto(Lane &lane) {
  constexpr std::size_t kLongerBy = 8;
  constexpr std::size_t kMostPieces = 64;
  const std::size_t length = SortedListBuilder::segmentLengthOf(list_);
  const Segment &segment = *lane.segment;
  const std::size_t i = indexOf(lane);
  // Long, and grown by an eighth of itself or more at once, so that the
  // index is not spent on pieces of pieces.
  const std::size_t total = segment.count + incoming_[i].count;
  if (total / kLongerBy <= length || incoming_[i].count < segment.count / kLongerBy)
    return nullptr;
  std::size_t full = (total + kMostPieces - 1) / kMostPieces;
  if (full < length)
    full = length;
  const std::size_t pieces = (total + full - 1) / full;
  if (pieces - 1 > segmentsLeft_ || pieces > piecesLeft_)
    return nullptr;
  segmentsLeft_ -= pieces - 1;
  piecesLeft_ -= pieces;
  cuts_[i].pieces = nextPiece_;
  nextPiece_ += pieces;
  lane.lastPiece = cuts_[i].pieces + pieces - 1;
  // The first piece holds the nodes before where the merge starts, which
  // it does not walk; cutSegments() gives it what the others leave.
  *cuts_[i].pieces = Piece{segment.first, nullptr, segment.count - lane.left, 0, 0, full};
  return cuts_[i].pieces;
}

// One node of the merge: the segment's next node passed, where it does not
// come after the next new one, or else the new one placed before it.  False
// once every new node is placed.
bool AppendedMerge::step(Lane &lane) {
  if (lane.left != 0 && !less(lane.incoming, lane.at.node)) {
    pass(lane);
    return true;
  }
  place(lane);
  if (--lane.incomingLeft != 0)
    return true;
  closePieces(lane);
  return false;
}

void AppendedMerge::pass(Lane &lane) {
  if (lane.piece != nullptr)
    countIntoPiece(lane, lane.at.node);
  lane.at.advance();
  if (--lane.left != 0)
    prefetchNode(lane.at.node, kComparedBytes);
}

// The next new node goes between lane.at.before and lane.at.node; past the
// segment's ends there is nothing.
void AppendedMerge::place(Lane &lane) {
  Segment &segment = *lane.segment;
  Node *node = lane.incoming;
  if (lane.piece != nullptr)
    countIntoPiece(lane, node);
  lane.incoming = node->chainNext();
  Node *before = lane.at.before;
  const bool atBack = lane.left == 0;
  Node *after = atBack ? nullptr : lane.at.node;
  node->linkBetween(before, after);
  if (before != nullptr)
    before->relink(after, node);
  else
    segment.first = node;
  if (!atBack)
    after->relink(before, node);
  else
    segment.last = node;
  lane.at.before = node;
  ++segment.count;
  segment.entryBytes += node->size();
  segment.lineFeeds += list_.lineFeedsOf(node);
}

// `node` joins the open piece at the lane's front.  A full piece is closed
// first: no new node can come before the node that the merge passes or
// places.
void AppendedMerge::countIntoPiece(Lane &lane, Node *node) {
  Piece *piece = lane.piece;
  if (piece->count >= piece->full && piece != lane.lastPiece && lane.at.before != nullptr) {
    piece->last = lane.at.before;
    const std::size_t full = piece->full;
    ++piece;
    *piece = Piece{node, nullptr, 0, 0, 0, full};
    lane.piece = piece;
  }
  piece->add(node, list_.lineFeedsOf(node));
}

// The nodes after the last one placed join the open piece, and the pieces
// closed are counted for cutSegments().
void AppendedMerge::closePieces(Lane &lane) {
  if (lane.piece == nullptr)
    return;
  ListCursor rest = lane.at;
  for (std::size_t k = 0; k < lane.left; ++k, rest.advance())
    lane.piece->add(rest.node, list_.lineFeedsOf(rest.node));
  Cut &cut = cuts_[indexOf(lane)];
  cut.closed = static_cast<std::size_t>(lane.piece - cut.pieces);
}

// The pieces that the merges cut become segments, each a chain that stands
// alone; the first piece holds what the others leave of the segment's
// totals.  The segments move up, from the back.
void AppendedMerge::cutSegments() {
  std::size_t added = 0;
  for (std::size_t i = 0; i < list_.index_.count(); ++i)
    added += cuts_[i].closed;
  if (added == 0)
    return;
  Segment *segments = list_.index_.segments();
  std::size_t to = list_.index_.count() + added;
  for (std::size_t i = list_.index_.count(); i-- > 0;) {
    const Cut cut = cuts_[i];
    const Segment whole = segments[i];
    to -= cut.closed + 1;
    if (cut.closed == 0) {
      segments[to] = whole;
      continue;
    }
    Segment first{whole.first,      cut.pieces[0].last, nullptr, whole.count,
                  whole.entryBytes, whole.lineFeeds,    false};
    for (std::size_t k = 1; k <= cut.closed; ++k) {
      const Piece &piece = cut.pieces[k];
      Node *before = cut.pieces[k - 1].last;
      before->relink(piece.first, nullptr);
      piece.first->relink(before, nullptr);
      Node *last = k == cut.closed ? whole.last : piece.last;
      segments[to + k] = Segment{piece.first,     last, nullptr, piece.count, piece.entryBytes,
                                 piece.lineFeeds, false};
      first.count -= piece.count;
      first.entryBytes -= piece.entryBytes;
      first.lineFeeds -= piece.lineFeeds;
    }
    segments[to] = first;
  }
  list_.index_.grow(added);
}

bool WordList::mergeAppended() { return AppendedMerge(*this).run(); }

} // namespace lexorn
