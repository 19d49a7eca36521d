// A stable merge sort that relinks nodes and never moves an entry.
//
// Walking a long chain whose nodes lie in random memory order costs a cache
// miss per node, so the sort is built around memory order.  First, runs of
// `runLength` neighbouring nodes are merge-sorted as an array of their keys
// and node pointers, then relinked in that order; a fresh list lies in memory
// in list order, so this stays in cache.  Then the runs are merged `fanIn` at
// a time through a tree of losers, where each run's next node is prefetched
// while the others compete.  The last merge hands the nodes over in order.
// All scratch space is static and of fixed size: the sort allocates nothing.

#include "merge_sort.h"

#include "run_merge.h"
#include "stable_merge.h"

#include <cstdint>
#include <utility>

namespace lexorn {

namespace {

constexpr std::size_t kMaxRunLength = 8192;

// A node with its leading key beside it, so that most comparisons of a run
// being formed touch only this array.
struct KeyedNode {
  WordKey key;
  Node *node;
};

// The word key settles most contests; where it is shorter than eight bytes
// (32-bit targets) the nodes' first eight, close by in cache, come next.
inline bool keyedLess(const KeyedNode &a, const KeyedNode &b) {
  if (a.key != b.key)
    return a.key < b.key;
  if constexpr (kWordKeyBytes < Node::kKeyBytes) {
    const std::uint64_t aKey = leadingKey(a.node);
    const std::uint64_t bKey = leadingKey(b.node);
    if (aKey != bKey)
      return aKey < bKey;
  }
  return compareFrom(a.node, b.node, Node::kKeyBytes) < 0;
}

// Scratch of the runs being formed; the call lock lets one sort run at a
// time.
KeyedNode runItems[kMaxRunLength];
KeyedNode runSpare[kMaxRunLength];

// Sorts up to `length` neighbouring nodes from `cursor` on into one
// null-terminated run and moves `cursor` past them.  The nodes' pointers and
// keys are merged in fixed scratch arrays, then the nodes are relinked in
// that order; no entry moves.
Node *sortRun(Node *&cursor, std::size_t length) {
  std::size_t count = 0;
  for (; count < length && cursor != nullptr; ++count, cursor = cursor->chainNext())
    runItems[count] = KeyedNode{leadingWordKey(cursor), cursor};

  // Short stretches by insertion, then merges of doubling width.
  constexpr std::size_t kInsertionWidth = 8;
  for (std::size_t begin = 0; begin < count; begin += kInsertionWidth)
    insertionSort(runItems + begin,
                  count - begin < kInsertionWidth ? count - begin : kInsertionWidth, keyedLess);
  const KeyedNode *items =
      mergePasses(runItems, runSpare, count, kInsertionWidth,
                  [](KeyedNode *left, KeyedNode *middle, KeyedNode *end, KeyedNode *out) {
                    mergeStable(left, middle, middle, end, out, keyedLess);
                  });

  for (std::size_t i = 0; i + 1 < count; ++i)
    items[i].node->setChainNext(items[i + 1].node);
  items[count - 1].node->setChainNext(nullptr);
  return items[0].node;
}

std::size_t clampRunLength(std::size_t length) {
  if (length == 0)
    return 1;
  return length > kMaxRunLength ? kMaxRunLength : length;
}

} // namespace

void mergeSort(Node *chain, const ListTuning &tuning, NodeSink out) {
  if (chain == nullptr)
    return;
  const std::size_t runLength = clampRunLength(tuning.runLength);
  RunMerge runs(tuning, out);
  Node *cursor = chain;
  while (cursor != nullptr)
    runs.add(sortRun(cursor, runLength));
  runs.finish();
}

} // namespace lexorn
