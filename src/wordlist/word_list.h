#pragma once

#include "list_limits.h"
#include "machine/debug_checks.h"
#include "machine/entry_bytes.h"
#include "machine/lent_threads.h"
#include "machine/out_of_line.h"
#include "machine/prefetch.h"
#include "node.h"
#include "node_arena.h"
#include "node_keys.h"
#include "segment_index.h"
#include "sort/kept_scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lexorn {

// A line to append: bytes that hold no LF.
struct LineSpan {
  const char *bytes;
  std::size_t size;
};

// Sizes the sort, the segment index and the walks side by side work with.
// Tests shrink them to drive every path with a few entries.
struct ListTuning {
  std::size_t bucketCapacity = 512 << 10; // entries sorted in the sort's scratch at once
  std::size_t distributeFrom = 128 << 10; // lists this long are distributed unless spread thin
  std::size_t distributeAgainAbove =
      16 << 10;                      // buckets larger are distributed again by two more bytes
  std::size_t runAbove = 16 << 10;   // buckets distributed twice and larger: sorted in runs, merged
  std::size_t batchBelow = 32;       // buckets this small or smaller are sorted together
  std::size_t batchMost = 4096;      // up to this many entries at once
  std::size_t insertionLength = 24;  // stretches of the scratch sorted by insertion
  std::size_t wholeKeysFrom = 512;   // stretches split poorly: by whole keys, last digit first
  std::size_t wideDigitsFrom = 4096; // and by 11-bit digits rather than bytes
  std::size_t keyReloads = 4;        // passes over tied entries before they are merged
  std::size_t mergeSortBelow = 256;  // shorter lists are merge sorted, without a scratch
  std::size_t runLength = ListLimits::kMaxRunLength; // merge sort: nodes sorted in cache together
  std::size_t fanIn = 64;                            // merge sort: runs merged in one pass
  std::size_t segments = ListLimits::kMaxLengthSegments; // segments sort() cuts by length
  std::size_t segmentLeast = 32; // nodes a segment holds at least, but at a change of leading byte
  std::size_t lanes = 64;        // chains walked side by side
  bool mergeSortOnly = false;    // sort as if the scratch could not be had
  std::size_t partsFrom = std::size_t{1} << 20; // lists sorted, thinned in parts on lent threads
  std::size_t stretchLeast = std::size_t{256} << 10;   // INI text a lent thread puts at least
  std::size_t writeBufferBytes = std::size_t{2} << 20; // INI text per write, at least 16
};

static_assert(ListTuning{}.runLength <= ListLimits::kMaxRunLength &&
                  ListTuning{}.fanIn <= ListLimits::kMaxFanIn &&
                  ListTuning{}.segments <= ListLimits::kMaxLengthSegments &&
                  ListTuning{}.lanes <= ListLimits::kMaxLanes,
              "the defaults are within the limits");

// The word list: a doubly linked list of entries held by value, in the order
// they were added until sort() reorders them.
class WordList {
public:
  static constexpr std::size_t kMaxSegments = SegmentIndex::kMax;

  WordList() = default;
  WordList(const WordList &) = delete;
  WordList &operator=(const WordList &) = delete;
  ~WordList() { clear(); }

  // Appends a copy of the bytes; false, with nothing added, when memory runs
  // out or the entry is too long to hold.
  bool append(const char *bytes, std::size_t size);
  // The same for bytes known to hold no LF.
  bool appendLine(const char *bytes, std::size_t size) { return appendNode(bytes, size, 0); }
  // Appends the lines that `nextLine(LineSpan &)` gives, one for each call
  // that returns true, as appendLine() would one by one; false where memory
  // runs out, with the lines before appended.  The list's tail and totals and
  // the arena's cursor stay in registers for the whole run, where
  // appendLine() stores them back for every line: an entry's bytes are
  // written through char pointers, which may alias them.  The first eight
  // bytes of every line must be readable, past its end where it is shorter.
  template <typename NextLine> bool appendEach(NextLine &&nextLine);
  void clear();
  // Byte order, stable.  A program may lend the sort its threads; the
  // library's own calls lend none.
  void sort(const LentThreads *lent = nullptr);
  // Drops every entry equal to the one before it.  A program may lend the
  // walk of a sorted list its threads.
  void unique(const LentThreads *lent = nullptr);

  // A point to return to: rollback() drops every entry appended since.
  struct Mark {
    Node *tail;
    bool sorted;
  };
  Mark mark() const { return Mark{tail_, sorted_}; }
  void rollback(const Mark &mark);

  Node *front() const { return head_; }
  Node *back() const { return tail_; }
  // A walk from the front.
  ListCursor start() const { return ListCursor{head_, nullptr}; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Bytes of all entries, and the LF bytes among them.
  std::size_t entryBytes() const { return entryBytes_; }
  std::size_t lineFeeds() const { return lineFeeds_; }

  // Valid only while sorted() holds: segments in list order.
  bool sorted() const { return sorted_; }
  // Whether every node's mark tells what the sort knew of its entry against
  // the node before it: from a sort that linked the whole list, until
  // unique() or an appended merge relinks it.  Appending and rolling back
  // keep the marks.
  bool marked() const { return sorted_ && marked_; }
  const Segment *segments() const { return index_.segments(); }
  std::size_t segmentCount() const { return index_.count(); }
  // The segments whose entries begin with `byte`, in list order; empty
  // segments may lie among them.
  SegmentRange segmentsLeadingWith(unsigned char byte) const { return index_.leadingWith(byte); }
  // What is wrong with the list's segments, or null: for debug builds and
  // tests, after every step that changes them.
  const char *segmentInconsistency() const {
    return sorted_ ? index_.inconsistency(head_, count_) : nullptr;
  }

  ListTuning &tuning() { return tuning_; }
  const ListTuning &tuning() const { return tuning_; }

private:
  // LF bytes in one entry, counted only where the list holds any; the count
  // is out of line, so that unique() and the merges, which ask for every
  // node they move, keep their registers for the walk.
  std::size_t lineFeedsOf(const Node *node) const {
    return lineFeeds_ == 0 ? 0 : countedLineFeeds(node);
  }
  LEXORN_OUT_OF_LINE static std::size_t countedLineFeeds(const Node *node);
  bool appendNode(const char *bytes, std::size_t size, std::size_t lineFeeds);
  // Gives the list what appendEach() held in registers.
  void settleAppended(Node *tail, std::size_t added, std::size_t addedBytes, char *cursor);
  // A new node's size and bytes, zero padded to a whole key.
  static void fill(Node *node, const char *bytes, std::uint32_t size) {
    node->setSize(size);
    char *data = node->data();
    const std::uint64_t zeros = 0;
    std::memcpy(data, &zeros, Node::kKeyBytes);
    copyBytes(data, bytes, size);
  }
  void unlink(Node *before, Node *node, Node *after);
  void release(Node *node);
  LEXORN_OUT_OF_LINE void releaseCountingLineFeeds(Node *node);
  // The release itself: the counts and the arena.
  inline void drop(Node *node);
  void uniqueUnsorted();
  void uniqueSorted(const LentThreads *lent);
  struct Dropped;
  bool thinInGroups(const LentThreads *lent, bool marked);
  void thinSegments(std::size_t begin, std::size_t end, bool marked, Dropped &dropped);
  void settle(Dropped &dropped);
  // Whether a node repeats the entry of `previous`: where the list is
  // `marked`, only a node that the sort could not tell apart from the node
  // before it is compared.
  static bool repeats(const Node *node, const Node *previous, bool marked) {
    return (!marked || node->mark() == Node::kMayRepeat) && sameEntry(node, previous);
  }
  // sort() of a list sorted before and appended to since: the new entries
  // sorted on their own and merged into the segments (AppendedMerge).
  // False, with the list untouched, where that cannot be done.
  bool mergeAppended();
  // Ends the process where the debug checks are on and the segments do not
  // describe the list.
  void checkSegments() const {
    if (kDebugChecks)
      if (const char *why = segmentInconsistency())
        checkHolds(false, why);
  }
  // Takes a node that unique() is about to drop out of its segment's totals.
  void forget(Segment &segment, const Node *node) const {
    SegmentIndex::forget(segment, node, lineFeedsOf(node));
  }

  friend class SortedListBuilder;
  friend class AppendedMerge;

  Node *head_ = nullptr;
  Node *tail_ = nullptr;
  std::size_t count_ = 0;
  std::size_t entryBytes_ = 0;
  std::size_t lineFeeds_ = 0;
  bool sorted_ = false;
  bool marked_ = false;
  SegmentIndex index_;
  ListTuning tuning_;
  NodeArena arena_;
  // The scratch of the last short sort, for the next one.
  KeptScratch keptScratch_;
};

// Inline: the loader makes one node for every line it reads.
inline bool WordList::appendNode(const char *bytes, std::size_t size, std::size_t lineFeeds) {
  if (size > std::numeric_limits<std::uint32_t>::max() - Node::footprint(0))
    return false;
  const auto size32 = static_cast<std::uint32_t>(size);
  Node *node = arena_.allocate(size32);
  if (node == nullptr)
    return false;
  fill(node, bytes, size32);

  node->linkBetween(tail_, nullptr);
  if (tail_ != nullptr)
    tail_->relink(nullptr, node);
  else
    head_ = node;
  tail_ = node;

  ++count_;
  entryBytes_ += size;
  lineFeeds_ += lineFeeds;
  sorted_ = false;
  return true;
}

template <typename NextLine> bool WordList::appendEach(NextLine &&nextLine) {
  LineSpan line;
  // The plain way while released nodes wait to be reused, and for the head
  // of an empty list.
  while (arena_.holdsReleased() || tail_ == nullptr) {
    if (!nextLine(line))
      return true;
    if (!appendLine(line.bytes, line.size))
      return false;
  }
  // Runs of nodes cut from the arena's block, each node linked to the place
  // where the next one will be cut, so that no node is written twice; the
  // tail's link is put right where that guess fails.  A run ends at the end
  // of the lines, or at a line for a new block or for a large node, which
  // goes the arena's own way.
  for (;;) {
    Node *tail = tail_;
    NodeArena::Room room = arena_.lend();
    tail->relink(nullptr, reinterpret_cast<Node *>(room.cursor));
    std::size_t added = 0;
    std::size_t addedBytes = 0;
    bool more;
    while ((more = nextLine(line))) {
      const std::size_t size = line.size;
      const std::size_t footprint = Node::footprint(size);
      if (!NodeArena::pooled(size) ||
          static_cast<std::size_t>(room.limit - room.cursor) < footprint)
        break;
      Node *node = reinterpret_cast<Node *>(room.cursor);
      room.cursor += footprint;
      node->linkBetween(tail, reinterpret_cast<Node *>(room.cursor));
      if (size <= 2 * Node::kKeyBytes) {
        node->setSize(static_cast<std::uint32_t>(size));
        copyShortPadded(node->data(), line.bytes, size);
      } else {
        fill(node, line.bytes, static_cast<std::uint32_t>(size));
      }
      tail = node;
      ++added;
      addedBytes += size;
    }
    settleAppended(tail, added, addedBytes, room.cursor);
    if (!more)
      return true;
    if (!appendLine(line.bytes, line.size))
      return false;
  }
}

} // namespace lexorn
