// A stable merge sort that relinks nodes and never moves an entry.
//
// Walking a long list whose nodes lie in random memory order costs a cache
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
struct KeyedLess {
  bool operator()(const KeyedNode &a, const KeyedNode &b) const {
    if (a.key != b.key)
      return a.key < b.key;
    if constexpr (kWordKeyBytes < Node::kKeyBytes) {
      const std::uint64_t aKey = leadingKey(a.node);
      const std::uint64_t bKey = leadingKey(b.node);
      if (aKey != bKey)
        return aKey < bKey;
    }
    // A short rest in the library's own loop, where a call of the C
    // library's memcmp would cost more than the bytes; a long one by memcmp,
    // which many runtimes run many bytes at a time.
    const std::uint32_t shorter = a.node->size() < b.node->size() ? a.node->size() : b.node->size();
    if (shorter <= 4 * Node::kKeyBytes)
      return differenceFrom(a.node->data(), a.node->size(), b.node->data(), b.node->size(),
                            Node::kKeyBytes)
                 .order < 0;
    return compareFrom(a.node, b.node, Node::kKeyBytes) < 0;
  }
};

// Scratch of the runs being formed; the call lock lets one sort run at a
// time.
KeyedNode runItems[kMaxRunLength];
KeyedNode runSpare[kMaxRunLength];

// Sorts the `count` neighbouring nodes from `cursor` on, as their pointers
// and keys in fixed scratch arrays, and moves `cursor` past them.  Returns
// the array that holds them in order.  Only the pointer of the node before
// `cursor` is read, so that the nodes before may be relinked meanwhile.
const KeyedNode *sortRunItems(ListCursor &cursor, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, cursor.advance())
    runItems[i] = KeyedNode{leadingWordKey(cursor.node), cursor.node};

  // Short stretches by insertion, then merges of doubling width.
  constexpr std::size_t kInsertionWidth = 8;
  for (std::size_t begin = 0; begin < count; begin += kInsertionWidth)
    insertionSort(runItems + begin,
                  count - begin < kInsertionWidth ? count - begin : kInsertionWidth, KeyedLess());
  return mergePasses(runItems, runSpare, count, kInsertionWidth,
                     [](KeyedNode *left, KeyedNode *middle, KeyedNode *end, KeyedNode *out) {
                       mergeStable(left, middle, middle, end, out, KeyedLess());
                     });
}

// The nodes of sorted items relinked in that order into one
// null-terminated run; no entry moves.
Node *linkRun(const KeyedNode *items, std::size_t count) {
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

template <typename Sink>
void mergeSort(ListCursor start, std::size_t count, const ListTuning &tuning, Sink &out) {
  if (count == 0)
    return;
  const std::size_t runLength = clampRunLength(tuning.runLength);
  if (count <= runLength) {
    // One run holds them all: handed over straight from its array.
    const KeyedNode *items = sortRunItems(start, count);
    out.putAll(count, [items](std::size_t i) { return items[i].node; });
    return;
  }
  RunMerge runs(tuning, NodeSink(out));
  for (std::size_t left = count; left != 0;) {
    const std::size_t length = left < runLength ? left : runLength;
    runs.add(linkRun(sortRunItems(start, length), length));
    left -= length;
  }
  runs.finish();
}

template void mergeSort<SortedOrder>(ListCursor, std::size_t, const ListTuning &, SortedOrder &);
template void mergeSort<SortedChain>(ListCursor, std::size_t, const ListTuning &, SortedChain &);

} // namespace lexorn
