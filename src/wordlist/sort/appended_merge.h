#pragma once

#include "wordlist/word_list.h"

#include <cstddef>

namespace lexorn {

// sort() of a list that was sorted and has been appended to since: the
// appended nodes are sorted alone and merged into the segments, each segment
// a two-way merge of its own nodes with its new ones, several segments side
// by side.  run() is false, with the list untouched, where that cannot be
// done; the caller then sorts the whole list.
class AppendedMerge {
public:
  explicit AppendedMerge(WordList &list) : list_(list) {}
  ~AppendedMerge();
  AppendedMerge(const AppendedMerge &) = delete;
  AppendedMerge &operator=(const AppendedMerge &) = delete;

  bool run();

private:
  // Beside each segment: the first of the appended nodes that go into it,
  // and how many; they follow each other in the sorted chain.
  struct Incoming {
    Node *first;
    std::size_t count;
  };
  // A segment that the appended entries need and the list lacks, to stand
  // before the list's segment `before`.
  struct Added {
    std::size_t before;
    unsigned byte;
    Incoming nodes;
  };
  // A piece of a segment that grew long, cut off as its merge passes.
  struct Piece {
    Node *first;
    Node *last;
    std::size_t count;
    std::size_t entryBytes;
    std::size_t lineFeeds;
    std::size_t full; // nodes after which the next piece opens

    void add(const Node *node, std::size_t nodeLineFeeds) {
      count += 1;
      entryBytes += node->size();
      lineFeeds += nodeLineFeeds;
    }
  };
  // Beside each segment: the pieces its merge cut, the last one still open,
  // and how many were closed; none where it was not cut.
  struct Cut {
    Piece *pieces;
    std::size_t closed;
  };

  // One segment's merge with the new nodes that go into it, walked side by
  // side with the others' (mergeLanes()), a node a step.
  struct Lane {
    Segment *segment;
    ListCursor at;    // the next node of the segment; `before` null until one is placed
    std::size_t left; // nodes of the segment from `at` on
    Node *incoming;   // the next new node
    std::size_t incomingLeft;
    Piece *piece;     // the open piece, where the merge cuts
    Piece *lastPiece; // the last it may open
  };

  bool reserveNewSegments();
  Node *sortAppended();
  void detachSegments();
  void assignNodes(Node *chain);
  void placeNewSegments();
  void mergeLanes();
  bool startLane(Lane &lane, std::size_t &nextSegment);
  void startNearTheBack(Lane &lane);
  Piece *cutsInto(Lane &lane);
  bool step(Lane &lane);
  void pass(Lane &lane);
  void place(Lane &lane);
  void countIntoPiece(Lane &lane, Node *node);
  void closePieces(Lane &lane);
  // The lane's segment's place in the index: the lanes hold no more, to
  // stay within their stack.
  std::size_t indexOf(const Lane &lane) const {
    return static_cast<std::size_t>(lane.segment - list_.index_.segments());
  }
  void cutSegments();

  WordList &list_;
  Node *firstAppended_ = nullptr;
  Node *lastSorted_ = nullptr;
  Incoming *incoming_ = nullptr; // one for each segment, new ones too
  Added *added_ = nullptr;
  std::size_t addedCount_ = 0;
  Cut *cuts_ = nullptr;        // one for each segment, new ones too
  Piece *nextPiece_ = nullptr; // the first not yet given to a merge that cuts
  std::size_t piecesLeft_ = 0;
  std::size_t segmentsLeft_ = 0; // room in the index for more segments
};

} // namespace lexorn
