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

#include "leading_bytes.h"

#include <cstdint>
#include <utility>

namespace lexorn {

namespace {

constexpr std::size_t kMaxFanIn = 256;
constexpr std::size_t kPendingCapacity = 8 * kMaxFanIn;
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

// Merges two sorted stretches into `out`; on equal entries the left one, the
// earlier in the list, comes first.
void mergeKeyed(const KeyedNode *left, const KeyedNode *leftEnd, const KeyedNode *right,
                const KeyedNode *rightEnd, KeyedNode *out) {
  while (left != leftEnd && right != rightEnd) {
    const bool takeRight = keyedLess(*right, *left);
    // Chosen by a mask, not a branch: which side wins is a coin toss, and
    // compilers tend to turn a conditional copy into a jump.
    const std::uintptr_t pick = 0 - static_cast<std::uintptr_t>(takeRight);
    const auto *taken =
        reinterpret_cast<const KeyedNode *>((reinterpret_cast<std::uintptr_t>(right) & pick) |
                                            (reinterpret_cast<std::uintptr_t>(left) & ~pick));
    *out++ = *taken;
    right += takeRight;
    left += !takeRight;
  }
  while (left != leftEnd)
    *out++ = *left++;
  while (right != rightEnd)
    *out++ = *right++;
}

// Sorts up to kMaxRunLength neighbouring nodes from `cursor` on into one
// null-terminated run and moves `cursor` past them.  The nodes' pointers and
// keys are merged in fixed scratch arrays, then the nodes are relinked in
// that order; no entry moves.
Node *sortRun(Node *&cursor, std::size_t length, KeyedNode *items, KeyedNode *spare) {
  std::size_t count = 0;
  for (; count < length && cursor != nullptr; ++count, cursor = cursor->chainNext())
    items[count] = KeyedNode{leadingWordKey(cursor), cursor};

  // Short stretches by insertion, then merges of doubling width.
  constexpr std::size_t kInsertionWidth = 8;
  for (std::size_t begin = 0; begin < count; begin += kInsertionWidth) {
    const std::size_t end = begin + kInsertionWidth < count ? begin + kInsertionWidth : count;
    for (std::size_t i = begin + 1; i < end; ++i) {
      const KeyedNode item = items[i];
      std::size_t j = i;
      for (; j > begin && keyedLess(item, items[j - 1]); --j)
        items[j] = items[j - 1];
      items[j] = item;
    }
  }
  for (std::size_t width = kInsertionWidth; width < count; width *= 2) {
    for (std::size_t begin = 0; begin < count; begin += 2 * width) {
      const std::size_t middle = begin + width < count ? begin + width : count;
      const std::size_t end = begin + 2 * width < count ? begin + 2 * width : count;
      mergeKeyed(items + begin, items + middle, items + middle, items + end, spare + begin);
    }
    std::swap(items, spare);
  }

  for (std::size_t i = 0; i + 1 < count; ++i)
    items[i].node->setChainNext(items[i + 1].node);
  items[count - 1].node->setChainNext(nullptr);
  return items[0].node;
}

struct Pending {
  Node *run;
  unsigned level;
};

} // namespace

class MergeSort {
public:
  MergeSort(const ListTuning &tuning, SortedOrder &out)
      : out_(out), fanIn_(clampFanIn(tuning.fanIn)), runLength_(clampRunLength(tuning.runLength)) {}

  void run(Node *chain) {
    Node *cursor = chain;
    while (cursor != nullptr)
      push(sortRun(cursor, runLength_, runItems_, runSpare_), 0);
    finish();
  }

  void add(Node *run) { push(run, 0); }

  void finish() {
    // Merge from the back, where the runs are newest, so that every merge
    // takes neighbouring runs and equal entries keep their order.
    while (pendingCount_ > fanIn_) {
      pendingCount_ -= fanIn_;
      Node *merged = mergeRuns(pendingCount_, fanIn_, false);
      pending_[pendingCount_++] = Pending{merged, 0};
    }
    mergeRuns(0, pendingCount_, true);
    pendingCount_ = 0;
  }

private:
  static std::size_t clampRunLength(std::size_t length) {
    if (length == 0)
      return 1;
    return length > kMaxRunLength ? kMaxRunLength : length;
  }

  static std::size_t clampFanIn(std::size_t fanIn) {
    if (fanIn < 2)
      return 2;
    return fanIn > kMaxFanIn ? kMaxFanIn : fanIn;
  }

  // Runs wait on a stack, oldest first, with levels that never rise toward
  // the top; `fanIn` runs of one level become one run of the next.
  void push(Node *run, unsigned level) {
    pending_[pendingCount_++] = Pending{run, level};
    for (;;) {
      std::size_t same = 0;
      while (same < pendingCount_ && pending_[pendingCount_ - 1 - same].level == level)
        ++same;
      if (same < fanIn_)
        return;
      pendingCount_ -= fanIn_;
      Node *merged = mergeRuns(pendingCount_, fanIn_, false);
      pending_[pendingCount_++] = Pending{merged, ++level};
    }
  }

  // A run's current head with its first sixteen bytes beside it: neighbours
  // in a merge often share their first eight, and comparing these bytes
  // settles most contests without touching a node.  The tree keeps whole
  // copies, which move in two or three register moves on every target.
  struct Contender {
    LeadingBytes bytes;
    Node *node; // null once the run is exhausted
    std::size_t run;
  };

  static Contender contender(Node *node, std::size_t run) {
    if (node == nullptr)
      return Contender{LeadingBytes::last(), nullptr, run};
    if (Node *next = node->chainNext(); next != nullptr)
      prefetchNode(next, 2 * Node::kKeyBytes);
    return Contender{LeadingBytes::of(node), node, run};
  }

  // Does a come out before b?  Ties go to the earlier run.
  static bool beats(const Contender &a, const Contender &b) {
    const int leading = compare(a.bytes, b.bytes);
    if (leading != 0)
      return leading < 0;
    if (a.node == nullptr || b.node == nullptr)
      return b.node == nullptr && (a.node != nullptr || a.run < b.run);
    const int order = compareFrom(a.node, b.node, 2 * Node::kKeyBytes);
    return order != 0 ? order < 0 : a.run < b.run;
  }

  // Merges pending_[from, from + count) into one run through a tree of
  // losers: each inner node keeps the head that lost there, so a new head
  // climbs one path and compares with what it finds.  The final merge hands
  // the nodes over instead of linking them.
  Node *mergeRuns(std::size_t from, std::size_t count, bool final) {
    std::size_t leaves = 1;
    while (leaves < count)
      leaves <<= 1;
    for (std::size_t i = 0; i < leaves; ++i)
      winners_[leaves + i] = contender(i < count ? pending_[from + i].run : nullptr, i);
    for (std::size_t at = leaves - 1; at >= 1; --at) {
      const Contender &left = winners_[2 * at];
      const Contender &right = winners_[2 * at + 1];
      const bool leftWins = beats(left, right);
      losers_[at] = leftWins ? right : left;
      winners_[at] = leftWins ? left : right;
    }
    // With one leaf, winners_[1] is that leaf itself.
    Contender winner = winners_[1];

    Node *head = nullptr;
    Node *tail = nullptr;
    while (winner.node != nullptr) {
      Node *node = winner.node;
      winner = contender(node->chainNext(), winner.run);
      if (final)
        out_.put(node);
      else if (tail == nullptr)
        head = node;
      else
        tail->setChainNext(node);
      tail = node;
      for (std::size_t at = (winner.run + leaves) >> 1; at >= 1; at >>= 1)
        if (beats(losers_[at], winner))
          std::swap(losers_[at], winner);
    }
    if (tail != nullptr && !final)
      tail->setChainNext(nullptr);
    return head;
  }

  SortedOrder &out_;
  std::size_t fanIn_;
  std::size_t runLength_;

  // Scratch shared by every sort; the call lock lets one sort run at a time.
  static KeyedNode runItems_[kMaxRunLength];
  static KeyedNode runSpare_[kMaxRunLength];
  static Pending pending_[kPendingCapacity];
  static std::size_t pendingCount_;
  static Contender winners_[2 * kMaxFanIn];
  static Contender losers_[kMaxFanIn];
};

KeyedNode MergeSort::runItems_[kMaxRunLength];
KeyedNode MergeSort::runSpare_[kMaxRunLength];
Pending MergeSort::pending_[kPendingCapacity];
std::size_t MergeSort::pendingCount_ = 0;
MergeSort::Contender MergeSort::winners_[2 * kMaxFanIn];
MergeSort::Contender MergeSort::losers_[kMaxFanIn];

void mergeSort(Node *chain, const ListTuning &tuning, SortedOrder &out) {
  if (chain != nullptr)
    MergeSort(tuning, out).run(chain);
}

// The runs wait in the merge sort's own static scratch.
void RunMerger::add(Node *run) { MergeSort(tuning_, out_).add(run); }

void RunMerger::finish() { MergeSort(tuning_, out_).finish(); }

} // namespace lexorn
