#include "natural_runs.h"

#include "run_merge.h"

namespace lexorn {

namespace {

// Runs merged at most.  The merge costs log2(runs) contests a node; the
// radix sort's passes cost about three, at every size measured (from 1,000
// to 1.6M entries): 4 and 8 runs merge faster than the radix sort sorts
// them (1.03x to 1.5x), 16 and 32 only near 128K entries and slower
// elsewhere, 64 always slower (down to 0.5x).  So a list of more runs than
// three contests pay for is sorted as any other.
constexpr std::size_t kMostContests = 3;
constexpr std::size_t kMostRuns = std::size_t{1} << kMostContests;

// The run that starts at `at`: its length, and whether it is in reverse
// order; either may hold equal neighbours.  Leaves `at` at the next run.
struct Run {
  std::size_t length;
  bool reversed;
};

Run runFrom(ListCursor &at, std::size_t left) {
  if (left == 1) {
    at.advance();
    return Run{1, false};
  }
  Node *next = at.after();
  const bool reversed = compareEntries(at.node, next) > 0;
  std::size_t length = 2;
  at.advance();
  for (; length < left; ++length, at.advance()) {
    const int order = compareEntries(at.node, at.after());
    if (reversed ? order < 0 : order > 0)
      break;
  }
  at.advance();
  return Run{length, reversed};
}

} // namespace

bool mergeNaturalRuns(ListCursor front, std::size_t count, const ListTuning &tuning,
                      SortedListBuilder &out) {
  // First only found, so that a list of many runs is left as it was.
  Run runs[kMostRuns];
  std::size_t runCount = 0;
  ListCursor at = front;
  for (std::size_t left = count; left != 0; ++runCount) {
    if (runCount == kMostRuns)
      return false;
    runs[runCount] = runFrom(at, left);
    left -= runs[runCount].length;
  }

  // Each run becomes a chain through Node::chainNext().  A walk needs only
  // the address of the node behind it, so a node's link may be overwritten
  // once the walk has passed it.
  RunMerge merge(tuning, NodeSink(out));
  at = front;
  for (std::size_t r = 0; r < runCount; ++r) {
    Node *head = nullptr;
    Node *tail = nullptr; // in a reversed run: the last of the entries equal to the head
    for (std::size_t k = 0; k < runs[r].length; ++k) {
      Node *node = at.node;
      at.advance();
      if (runs[r].reversed) {
        // Turned round by putting each node in front, but for one equal to
        // the node before it, which follows its equals, as it did.
        if (head != nullptr && sameEntry(node, head)) {
          node->setChainNext(tail->chainNext());
          tail->setChainNext(node);
        } else {
          node->setChainNext(head);
          head = node;
        }
        tail = node;
      } else {
        node->setChainNext(nullptr);
        if (tail != nullptr)
          tail->setChainNext(node);
        else
          head = node;
        tail = node;
      }
    }
    merge.add(head);
  }
  merge.finish();
  return true;
}

} // namespace lexorn
