// A stable merge sort that relinks nodes and never moves an entry.
//
// Walking a long list whose nodes lie in random memory order costs a cache
// miss per node, so the sort is built around memory order.  First, runs of
// `runLength` neighbouring nodes are merge-sorted as an array of their keys
// and node pointers, then relinked in that order; a fresh list lies in memory
// in list order, so this stays in cache.  Then the runs are merged `fanIn` at
// a time through a loser tree (tournament tree), where each run's next node is prefetched
// while the others compete.  The last merge emits the nodes in order.
// All scratch space is static and of fixed size: the sort allocates nothing.

#include "merge_sort.h"

#include "machine/out_of_line.h"

#include "run_merge.h"
#include "stable_merge.h"
#include "static_scratch.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace lexorn {

namespace {

constexpr std::size_t kMaxRunLength = ListLimits::kMaxRunLength;

// A node with its leading key beside it, so that most comparisons of a run
// being formed touch only this array.
struct KeyedNode {
  WordKey key;
  Node *node;
};

// Items are keyed by the bytes from `shared` on, where `shared` is a prefix
// that every entry of the run has.  The word key settles most contests;
// where it is shorter than eight bytes (32-bit targets) the nodes' eight
// bytes there, close by in cache, come next.
struct KeyedLess {
  std::size_t shared;

  bool operator()(const KeyedNode &a, const KeyedNode &b) const {
    if (a.key != b.key)
      return a.key < b.key;
    // A key that ends in a zero byte reached past the end of its entry, as
    // no entry holds a NUL: equal keys of that kind are equal entries, and
    // their nodes need not be read.
    if ((a.key & 0xFF) == 0)
      return false;
    // On 32-bit targets the key holds four bytes, all of many a short word:
    // equal keys of two entries that end with them are equal entries too,
    // and their sizes, beside the links, settle them without the call.
    if constexpr (kWordKeyBytes < Node::kKeyBytes) {
      const std::uint32_t aSize = a.node->size();
      if (aSize == shared + kWordKeyBytes && b.node->size() == aSize)
        return false;
    }
    return tieLess(a.node, b.node);
  }

  LEXORN_OUT_OF_LINE bool tieLess(const Node *a, const Node *b) const {
    // Keys that reach past both ends leave only the sizes to decide.
    if (a->size() <= shared + kWordKeyBytes && b->size() <= shared + kWordKeyBytes)
      return a->size() < b->size();
    if constexpr (kWordKeyBytes < Node::kKeyBytes) {
      const std::uint64_t aKey = keyAt(a, shared);
      const std::uint64_t bKey = keyAt(b, shared);
      if (aKey != bKey)
        return aKey < bKey;
    }
    // A short rest in the library's own loop, where a call of the C
    // library's memcmp would cost more than the bytes; a long one by memcmp,
    // which many runtimes run many bytes at a time.
    const std::size_t known = shared + Node::kKeyBytes;
    const std::uint32_t shorter = a->size() < b->size() ? a->size() : b->size();
    if (shorter <= known + 4 * Node::kKeyBytes)
      return differenceFrom(a->data(), a->size(), b->data(), b->size(), known).order < 0;
    return compareFrom(a, b, known) < 0;
  }
};

// Scratch of the runs being formed, shared by every list: one sort runs at
// a time, under the call lock (static_scratch.h).
KeyedNode runItems[kMaxRunLength];
KeyedNode runSpare[kMaxRunLength];
struct RunItems;

// The prefix that every entry of `count` items shares, where all of their
// word keys are equal, and whether they are all the same.
constexpr std::size_t kLongEntry = 128;

SharedPrefixOf sharedPrefix(const KeyedNode *items, std::size_t count) {
  const Node *first = items[0].node;
  SharedPrefixOf shared(first->data(), first->size(), 0);
  for (std::size_t i = 1; i < count && shared.length() != 0; ++i) {
    const Node *node = items[i].node;
    // On 64-bit targets the C library's memcmp runs on the widest vectors
    // the processor has: a long entry that looks like a repeat of the
    // first, as long and ending alike, is compared whole by it.
    const std::size_t limit = shared.length();
    if (sizeof(void *) == 8 && limit >= kLongEntry && node->size() == first->size() &&
        loadBigEndian(node->data() + limit - 8) == loadBigEndian(first->data() + limit - 8) &&
        std::memcmp(first->data(), node->data(), limit) == 0)
      continue;
    shared.add(node->data(), node->size());
  }
  return shared;
}

// Whether `holds(earlier, later)` for every two neighbours with equal keys.
template <typename Holds>
bool amongEqualKeys(const KeyedNode *items, std::size_t count, Holds holds) {
  for (std::size_t i = 1; i < count; ++i)
    if (items[i].key == items[i - 1].key && !holds(items[i - 1].node, items[i].node))
      return false;
  return true;
}

// Puts the `count` nodes from `cursor` on with their leading keys into
// `items`, moves `cursor` past them, and says whether all keys are equal.
// Only the pointer of the node before `cursor` is read, so that the nodes
// before may be relinked meanwhile.
bool gatherItems(ListCursor &cursor, std::size_t count, KeyedNode *items) {
  WordKey differing = 0;
  const WordKey firstKey = leadingWordKey(cursor.node);
  for (std::size_t i = 0; i < count; ++i, cursor.advance()) {
    const WordKey key = leadingWordKey(cursor.node);
    differing |= key ^ firstKey;
    items[i] = KeyedNode{key, cursor.node};
  }
  return differing == 0;
}

// Keys the items by their bytes from `offset` on.
void keyFrom(std::size_t offset, KeyedNode *items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    items[i].key = static_cast<WordKey>(keyAt(items[i].node, offset) >>
                                        (8 * (Node::kKeyBytes - kWordKeyBytes)));
}

// The items in order, if they are in order as they stand or in reverse
// order: `items`, or `spare` holding them reversed; null otherwise.  The
// walk over the keys stops once they have both risen and fallen.
const KeyedNode *orderedAsTheyStand(KeyedNode *items, KeyedNode *spare, std::size_t count,
                                    const KeyedLess &less) {
  bool ascents = false;
  bool descents = false;
  for (std::size_t i = 1; i < count && !(ascents && descents); ++i) {
    ascents |= items[i - 1].key < items[i].key;
    descents |= items[i].key < items[i - 1].key;
  }
  if (!descents && amongEqualKeys(items, count, [&less](const Node *earlier, const Node *later) {
        return !less.tieLess(later, earlier);
      }))
    return items;
  if (!ascents && amongEqualKeys(items, count, [&less](const Node *earlier, const Node *later) {
        return less.tieLess(later, earlier);
      })) {
    for (std::size_t i = 0; i < count; ++i)
      spare[i] = items[count - 1 - i];
    return spare;
  }
  return nullptr;
}

// Sorts the `count` neighbouring nodes from `cursor` on, as their pointers
// and keys in `items` and `spare`, and moves `cursor` past them.  Returns
// the array that holds them in order.
const KeyedNode *sortRunItems(ListCursor &cursor, std::size_t count, KeyedNode *items,
                              KeyedNode *spare) {
  // Entries that all begin alike, such as URLs, are keyed past what they
  // share, so that their keys still decide most contests.  Equal entries
  // are in order as they stand.  Two entries take no more comparisons than
  // finding what they share would.
  constexpr std::size_t kSharedPrefixLeast = 3;
  const bool alike = gatherItems(cursor, count, items);
  std::size_t shared = 0;
  if (alike && count >= kSharedPrefixLeast) {
    const SharedPrefixOf prefix = sharedPrefix(items, count);
    if (prefix.allEqual())
      return items;
    shared = prefix.length();
  }
  const KeyedLess less{shared};
  if (less.shared != 0)
    keyFrom(less.shared, items, count);
  // A few items are sorted by insertion alone, which costs less than
  // finding them in order and merging them would.  Reverse order is the
  // insertion sort's worst case: a run that falls from its first item to its
  // middle one to its last is looked at whole first.
  constexpr std::size_t kInsertionOnly = 24;
  const bool fallsThrough =
      items[count - 1].key < items[count / 2].key && items[count / 2].key < items[0].key;
  if (count > kInsertionOnly || fallsThrough)
    if (const KeyedNode *ordered = orderedAsTheyStand(items, spare, count, less))
      return ordered;
  if (count <= kInsertionOnly) {
    insertionSort(items, count, less);
    return items;
  }

  // Short stretches by insertion, then merges of doubling width.
  // Eight: few enough that insertion beats merging them, and three merge
  // passes fewer than runs of one.
  constexpr std::size_t kInsertionWidth = 8;
  for (std::size_t begin = 0; begin < count; begin += kInsertionWidth)
    insertionSort(items + begin, count - begin < kInsertionWidth ? count - begin : kInsertionWidth,
                  less);
  return mergePasses(items, spare, count, kInsertionWidth,
                     [less](KeyedNode *left, KeyedNode *middle, KeyedNode *end, KeyedNode *out) {
                       mergeStable(left, middle, middle, end, out, less);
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
  const StaticScratchClaim<RunItems> claim;
  const std::size_t runLength = clampRunLength(tuning.runLength);
  if (count <= runLength) {
    // One run holds them all: emitted straight from its array.
    const KeyedNode *items = sortRunItems(start, count, runItems, runSpare);
    out.putAll(count, [items](std::size_t i) { return items[i].node; });
    return;
  }
  RunMerge runs(tuning, NodeSink(out));
  for (std::size_t left = count; left != 0;) {
    const std::size_t length = left < runLength ? left : runLength;
    runs.add(linkRun(sortRunItems(start, length, runItems, runSpare), length));
    left -= length;
  }
  runs.finish();
}

template void mergeSort<SortedListBuilder>(ListCursor, std::size_t, const ListTuning &,
                                           SortedListBuilder &);
template void mergeSort<SortedChain>(ListCursor, std::size_t, const ListTuning &, SortedChain &);

} // namespace lexorn
