// sort(): a stable merge sort that relinks nodes and never moves an entry.
//
// Walking a long list whose nodes lie in random memory order costs a cache
// miss per node, so the sort is built around memory order.  First, runs of
// `runLength` neighbouring nodes are sorted by binary merges; a fresh list
// lies in memory in list order, so these merges stay in cache.  Then the runs
// are merged `fanIn` at a time through a loser tree, where each run's next
// node is prefetched long before it is needed.  The last merge also sets the
// back links and records the segments of the sorted list.  All scratch space
// is static and of fixed size: the sort allocates nothing.

#include "word_list.h"

#include <limits>
#include <utility>

namespace lexorn {

namespace {

constexpr std::size_t kMaxFanIn = 4096;
constexpr std::size_t kPendingCapacity = 8 * kMaxFanIn;
constexpr std::size_t kRunBins = 64;
constexpr std::uint64_t kExhausted = std::numeric_limits<std::uint64_t>::max();

// Merges two null-terminated runs; on equal entries `a`, the earlier run, wins.
Node *mergeTwo(Node *a, Node *b) {
  Node *head = nullptr;
  Node **link = &head;
  std::uint64_t keyA = leadingKey(a);
  std::uint64_t keyB = leadingKey(b);
  for (;;) {
    if (lessThan(b, keyB, a, keyA)) {
      *link = b;
      link = &b->next;
      b = b->next;
      if (b == nullptr) {
        *link = a;
        return head;
      }
      keyB = leadingKey(b);
    } else {
      *link = a;
      link = &a->next;
      a = a->next;
      if (a == nullptr) {
        *link = b;
        return head;
      }
      keyA = leadingKey(a);
    }
  }
}

// Sorts up to `length` nodes from `cursor` on into one null-terminated run
// and moves `cursor` past them.  Bin i holds a sorted run of 2^i nodes, like
// the digits of a binary counter.
Node *sortRun(Node *&cursor, std::size_t length) {
  Node *bins[kRunBins] = {};
  for (std::size_t taken = 0; taken < length && cursor != nullptr; ++taken) {
    Node *carry = cursor;
    cursor = cursor->next;
    carry->next = nullptr;
    std::size_t i = 0;
    for (; bins[i] != nullptr; ++i) {
      carry = mergeTwo(bins[i], carry);
      bins[i] = nullptr;
    }
    bins[i] = carry;
  }
  Node *run = nullptr;
  for (Node *bin : bins)
    if (bin != nullptr)
      run = run == nullptr ? bin : mergeTwo(bin, run);
  return run;
}

// Three-way comparison of two entries whose leading keys are equal.
int compareWithEqualKeys(const Node *a, const Node *b) {
  if (lessThan(a, 0, b, 0))
    return -1;
  return lessThan(b, 0, a, 0) ? 1 : 0;
}

struct Pending {
  Node *run;
  unsigned level;
};

} // namespace

class MergeSort {
public:
  explicit MergeSort(WordList &list)
      : list_(list), fanIn_(clampFanIn(list.tuning_.fanIn)),
        runLength_(list.tuning_.runLength == 0 ? 1 : list.tuning_.runLength) {}

  void run() {
    Node *cursor = list_.head_;
    while (cursor != nullptr)
      push(sortRun(cursor, runLength_), 0);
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

  // Does leaf a come out before leaf b?  Ties go to the earlier run.
  bool beats(std::size_t a, std::size_t b) const {
    if (keys_[a] != keys_[b])
      return keys_[a] < keys_[b];
    const Node *x = heads_[a];
    const Node *y = heads_[b];
    if (x == nullptr || y == nullptr)
      return y == nullptr && (x != nullptr || a < b);
    int order = compareWithEqualKeys(x, y);
    return order != 0 ? order < 0 : a < b;
  }

  void setHead(std::size_t leaf, Node *node) {
    heads_[leaf] = node;
    if (node == nullptr) {
      keys_[leaf] = kExhausted;
      return;
    }
    keys_[leaf] = leadingKey(node);
    prefetch(node->next);
  }

  // Merges pending_[from, from + count) into one run.  The final merge also
  // rebuilds the back links, the ends of the list and its segments.
  Node *mergeRuns(std::size_t from, std::size_t count, bool final) {
    std::size_t leaves = 1;
    while (leaves < count)
      leaves <<= 1;
    for (std::size_t i = 0; i < leaves; ++i)
      setHead(i, i < count ? pending_[from + i].run : nullptr);
    for (std::size_t node = leaves - 1; node >= 1; --node) {
      std::size_t left = 2 * node < leaves ? winners_[2 * node] : 2 * node - leaves;
      std::size_t right = 2 * node + 1 < leaves ? winners_[2 * node + 1] : 2 * node + 1 - leaves;
      bool leftWins = beats(left, right);
      winners_[node] = leftWins ? left : right;
      losers_[node] = leftWins ? right : left;
    }
    std::size_t winner = leaves == 1 ? 0 : winners_[1];

    if (final)
      startSegments();
    Node *head = nullptr;
    Node *tail = nullptr;
    while (heads_[winner] != nullptr) {
      Node *node = heads_[winner];
      const std::uint64_t key = keys_[winner];
      setHead(winner, node->next);
      if (tail == nullptr)
        head = node;
      else
        tail->next = node;
      if (final) {
        node->prev = tail;
        addToSegments(node, key);
      }
      tail = node;
      for (std::size_t at = (winner + leaves) >> 1; at >= 1; at >>= 1)
        if (beats(losers_[at], winner))
          std::swap(losers_[at], winner);
    }
    if (tail != nullptr)
      tail->next = nullptr;
    if (final) {
      list_.head_ = head;
      list_.tail_ = tail;
      list_.sorted_ = segmentsFit_;
    }
    return head;
  }

  void startSegments() {
    std::size_t target = list_.tuning_.segments;
    if (target == 0 || target > kMaxFanIn)
      target = kMaxFanIn;
    segmentLength_ = (list_.count_ + target - 1) / target;
    if (segmentLength_ == 0)
      segmentLength_ = 1;
    list_.segmentCount_ = 0;
    segmentsFit_ = true;
  }

  // A segment ends at every change of leading byte and after segmentLength_
  // nodes, which keeps their number within WordList::kMaxSegments.
  void addToSegments(Node *node, std::uint64_t key) {
    const unsigned byte = static_cast<unsigned>(key >> 56);
    std::size_t &count = list_.segmentCount_;
    Segment *current = count == 0 ? nullptr : &list_.segments_[count - 1];
    if (current == nullptr || current->count == segmentLength_ ||
        leadingByte(current->first) != byte) {
      if (count == WordList::kMaxSegments) {
        segmentsFit_ = false;
        return;
      }
      current = &list_.segments_[count++];
      *current = Segment{node, 0, 0, false};
    }
    ++current->count;
    current->textBytes += node->size + list_.lineFeedsOf(node);
  }

  WordList &list_;
  std::size_t fanIn_;
  std::size_t runLength_;
  std::size_t segmentLength_ = 1;
  bool segmentsFit_ = true;

  // Scratch shared by every sort; the library makes one call at a time.
  static Pending pending_[kPendingCapacity];
  static std::size_t pendingCount_;
  static Node *heads_[kMaxFanIn];
  static std::uint64_t keys_[kMaxFanIn];
  static std::size_t winners_[kMaxFanIn];
  static std::size_t losers_[kMaxFanIn];
};

Pending MergeSort::pending_[kPendingCapacity];
std::size_t MergeSort::pendingCount_ = 0;
Node *MergeSort::heads_[kMaxFanIn];
std::uint64_t MergeSort::keys_[kMaxFanIn];
std::size_t MergeSort::winners_[kMaxFanIn];
std::size_t MergeSort::losers_[kMaxFanIn];

void WordList::sort() {
  if (count_ < 2 || sorted_)
    return;
  MergeSort(*this).run();
}

} // namespace lexorn
