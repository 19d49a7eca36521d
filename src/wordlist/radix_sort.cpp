// sort(): a stable distribution of the linked nodes by their leading bytes,
// then a radix sort of each bucket in a scratch area of fixed size.  Nodes
// are relinked, never moved; nothing is allocated per entry.
//
// 1. One walk of the list in list order, which for a list built by
//    appending is memory order, deals every node to one of 65536 buckets by
//    its first two bytes.  Pairs that a sample of the list's first nodes
//    shows to be heavy are split by the third byte in the same walk, and
//    heavy parts of those by the next bytes, so that most nodes are dealt
//    only once.  A bucket is a chain through the nodes' own links, cut into
//    kStripes interleaved stripes (its k-th node goes to stripe
//    k mod kStripes), each node put in front of its stripe.  The walk writes
//    only the node it stands on.
// 2. The buckets are taken in byte order.  Reading a bucket back follows its
//    stripes in turn, so that the cache misses of kStripes nodes overlap,
//    and gives its nodes in the reverse of the order they were dealt.
//    - A bucket whose bytes hold a zero holds equal entries: it stays
//      in the order it came in.
//    - A small bucket goes to the scratch: twelve-byte items of eight entry
//      bytes and an index, with the nodes and the next eight bytes in side
//      arrays.  The items are sorted in cache by an MSD radix sort, each
//      level by a digit of about as many values as the stretch has items,
//      taken from the first bits where its keys differ; a few by insertion.
//      A large stretch that such a digit splits poorly, as text that shares
//      much does, is sorted by its whole keys instead, last digit first.
//      Every scatter fills each part from both ends at once.  Keys that
//      come out equal go on to the next eight bytes, then a few times to the
//      nodes, then to plain comparisons.
//    - A larger bucket is dealt again, by its next two bytes, which
//      turns its order back round, so that the scratch sorts stay in cache.
//      A part larger than the scratch is sorted there a scratch-full at a
//      time, and the sorted runs are merged.
// 3. Every node is handed to SortedOrder in the final order, which gives it
//    both neighbours and records the segments.
//
// A small list goes to the scratch whole.  Where the scratch cannot be had,
// the whole list is merge sorted: sort() never fails.

#include "../platform/memory.h"
#include "merge_sort.h"
#include "sorted_order.h"
#include "word_list.h"

#include <cstdint>
#include <cstring>

namespace lexorn {

namespace {

constexpr std::size_t kStripes = 16;
constexpr std::size_t kStripeMask = kStripes - 1;
constexpr std::size_t kBuckets = 65536;
// Leading pairs that a sample of the list shows to be heavy are dealt by
// their third byte as well, into a block of kBlockBuckets buckets each, and
// heavy buckets of those by the next byte, up to kSplitBytes bytes past the
// pair: at most kMostSplit blocks in all.  The sample is the list's first
// nodes, at most kSampleNodes.
constexpr std::size_t kSplitBytes = 3;
constexpr std::size_t kMostSplit = 511;
constexpr std::size_t kBlockBuckets = 256;
constexpr std::size_t kSplitBuckets = kMostSplit * kBlockBuckets;
constexpr std::size_t kFirstBuckets = kBuckets + kSplitBuckets;
constexpr std::size_t kSampleNodes = 65536;
constexpr std::size_t kMaxKeyReloads = 8;
// A digit of the radix sort has between kMinDigitBits and kMaxDigitBits
// bits, about as many values as the stretch it sorts has items.  Each level
// takes one; a stretch still tied after kMaxDepth levels, across all its
// keys, is sorted by comparison.
constexpr unsigned kMinDigitBits = 5;
constexpr unsigned kMaxDigitBits = 11;
constexpr std::size_t kMaxDepth = 40;
constexpr std::size_t kMostDigitValues = std::size_t{1} << kMaxDigitBits;
// A digit whose largest part takes more than 1/kPoorSplit of a stretch
// splits it poorly: a large stretch is then sorted by whole keys instead.
constexpr std::size_t kPoorSplit = 16;
// A sort by whole keys takes 8-bit digits, or on larger stretches 11-bit
// ones: six of them, three in each 32-bit half of the key, with a table of
// counts each.
constexpr unsigned kWideDigitBits = 11;
constexpr std::size_t kWholeKeyCounts = 2 * ((32 + kWideDigitBits - 1) / kWideDigitBits)
                                        << kWideDigitBits;
static_assert(kWideDigitBits <= kMaxDigitBits, "a scatter's starts and ends hold every digit");
// How far ahead of loading a tied node's next key it is asked for.
constexpr std::size_t kTieAhead = 8;
// How far ahead of linking a node it is asked for.
constexpr std::size_t kHandOverAhead = 16;

// The number of zero bits above the highest one; `bits` is not zero.
inline unsigned leadingZeros(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_clzll(bits));
#else
  unsigned zeros = 0;
  for (std::uint64_t top = std::uint64_t{1} << 63; (bits & top) == 0; top >>= 1)
    ++zeros;
  return zeros;
#endif
}

// Bytes `offset` and `offset + 1`, which every node stores for offsets
// below seven.
inline unsigned bucketOf(const Node *node, std::size_t offset) {
  const auto *data = reinterpret_cast<const unsigned char *>(node->data());
  return unsigned{data[offset]} << 8 | data[offset + 1];
}

// Entries of a bucket whose bytes hold a zero end there, so they are equal.
inline bool holdsEqualEntries(unsigned bucket) {
  return (bucket >> 8) == 0 || (bucket & 0xFF) == 0;
}

// Eight bytes of an entry, and where the entry was gathered: the sort moves
// only these twelve bytes.  Its node and its next eight bytes wait in side
// arrays at that index, for the ties and for handing the nodes over.
// Four-byte packing keeps a 64-bit word from padding the item to sixteen.
#pragma pack(push, 4)
struct Item {
  std::uint64_t key;
  std::uint32_t index;
};
#pragma pack(pop)

// The stripes of one bucket: the head of each.
struct Bucket {
  Node *heads[kStripes];

  // Puts `node`, the bucket's k-th, in front of its stripe; the first node
  // of a stripe ends it.
  void push(std::size_t k, Node *node) {
    Node *&head = heads[k & kStripeMask];
    node->setChainNext(k < kStripes ? nullptr : head);
    head = node;
  }
};

template <std::size_t kCount> struct BucketTable {
  std::size_t counts[kCount];
  Bucket buckets[kCount];

  void clearCounts() { std::memset(counts, 0, sizeof counts); }

  void deal(Node *node, unsigned bucket) { buckets[bucket].push(counts[bucket]++, node); }
};

// Hands over the `count` nodes of a bucket, stripe by stripe in turn, in the
// reverse of the order they were dealt.  Each node's successor in its stripe
// is asked for at once and needed kStripes nodes later.  `visit` may reuse
// the link of the node it is given.
template <typename Visit> void unwind(const Bucket &bucket, std::size_t count, Visit &&visit) {
  Node *at[kStripes];
  std::memcpy(at, bucket.heads, sizeof at);
  for (std::size_t k = count; k-- > 0;) {
    Node *&slot = at[k & kStripeMask];
    Node *node = slot;
    slot = node->chainNext();
    if (k >= kStripes)
      prefetchNode(slot, 16);
    visit(node);
  }
}

// The tables of a sort that deals its list into buckets: the first two
// bytes, or up to kSplitBytes more for the pairs it splits, then the next
// two of one large bucket at a time.
struct BucketTables {
  BucketTable<kFirstBuckets> first;
  BucketTable<kBuckets> second;
  // For each bucket of the first table, zero, or the number, from one, of
  // the block past the first kBuckets that splits it.
  std::uint16_t splitOf[kFirstBuckets];
};

// The first bucket of split block number `block`, counted from one.
inline std::size_t blockStart(std::size_t block) { return kBuckets + (block - 1) * kBlockBuckets; }

// The bucket of the first table that takes `node`: that of its first two
// bytes, or, where that one is split, of its third, and so on.
inline std::size_t firstBucketOf(const Node *node, const std::uint16_t *splitOf) {
  const auto *data = reinterpret_cast<const unsigned char *>(node->data());
  std::size_t at = bucketOf(node, 0);
  // Without branches: whether a bucket is split depends on the entry.  The
  // sum of blockStart() is spelled out, which GCC turns into a shorter blend.
  for (std::size_t byte = 2; byte < 2 + kSplitBytes; ++byte) {
    const std::size_t block = splitOf[at];
    const std::size_t keep = std::size_t{0} - (block == 0);
    at = (at & keep) | ((kBuckets + (block - 1) * kBlockBuckets + data[byte]) & ~keep);
  }
  return at;
}

// Whether the entries of bucket `at` of the first table all end within its
// bytes, and so are equal: a pair that holds a zero, or a zero next byte.
inline bool endsWithin(std::size_t at) {
  return at < kBuckets ? holdsEqualEntries(static_cast<unsigned>(at)) : at % kBlockBuckets == 0;
}

class RadixSort {
public:
  RadixSort(WordList &list, SortedOrder &out) : list_(list), out_(out) {
    const ListTuning &tuning = list.tuning();
    capacity_ = tuning.bucketCapacity == 0 ? 1 : tuning.bucketCapacity;
    if (capacity_ > UINT32_MAX)
      capacity_ = UINT32_MAX;
    insertionLength_ = tuning.insertionLength;
    wholeKeysFrom_ = tuning.wholeKeysFrom;
    wideDigitsFrom_ = tuning.wideDigitsFrom;
    dealAbove_ = tuning.dealAgainAbove < capacity_ ? tuning.dealAgainAbove : capacity_;
    keyReloads_ = tuning.keyReloads > kMaxKeyReloads ? kMaxKeyReloads : tuning.keyReloads;
  }
  RadixSort(const RadixSort &) = delete;
  RadixSort &operator=(const RadixSort &) = delete;
  ~RadixSort() { freeBytes(block_); }

  // False, with the list untouched, where the scratch cannot be had.
  bool run() {
    const std::size_t count = list_.size();
    const bool fits = count <= dealAbove_;
    if (fits)
      capacity_ = count;
    if (!reserve(fits))
      return false;
    if (fits) {
      std::size_t i = 0;
      for (ListCursor at = list_.start(); at.node != nullptr; at.advance())
        gather(i++, at.node, 0);
      sortAndHandOver(count, 0);
      return true;
    }
    auto &table = tables_->first;
    const std::uint16_t *splitOf = tables_->splitOf;
    planSplits(count);
    for (ListCursor at = list_.start(); at.node != nullptr;) {
      Node *node = at.node;
      at.advance();
      table.deal(node, firstBucketOf(node, splitOf));
    }
    for (std::size_t b = 0; b < kBuckets; ++b)
      sortFirstTable(b, 2);
    return true;
  }

private:
  // One block: the bucket tables where the list needs them, the radix
  // counts of every depth, as many as the widest digit for `capacity_`
  // items needs, and the arrays of `capacity_` items.
  bool reserve(bool fits) {
    const std::size_t tableBytes = fits ? 0 : sizeof(BucketTables);
    digitValues_ = std::size_t{1} << digitBits(capacity_);
    const std::size_t countBytes =
        (kMaxDepth * digitValues_ + kWholeKeyCounts + 2 * kMostDigitValues) * sizeof(std::uint32_t);
    const std::size_t slotBytes = 2 * sizeof(Item) + sizeof(Node *) + sizeof(std::uint64_t);
    block_ = allocateBytes(tableBytes + countBytes + capacity_ * slotBytes);
    if (block_ == nullptr)
      return false;
    char *at = static_cast<char *>(block_);
    tables_ = fits ? nullptr : reinterpret_cast<BucketTables *>(at);
    digitCounts_ = reinterpret_cast<std::uint32_t *>(at + tableBytes);
    std::memset(digitCounts_, 0, countBytes);
    wholeKeyCounts_ = digitCounts_ + kMaxDepth * digitValues_;
    digitStarts_ = wholeKeyCounts_ + kWholeKeyCounts;
    digitEnds_ = digitStarts_ + kMostDigitValues;
    // The widest arrays first, so that every array is aligned for its type.
    nodes_ = reinterpret_cast<Node **>(at + tableBytes + countBytes);
    nextKeys_ = reinterpret_cast<std::uint64_t *>(nodes_ + capacity_);
    items_ = reinterpret_cast<Item *>(nextKeys_ + capacity_);
    spare_ = items_ + capacity_;
    return true;
  }

  // Chooses the buckets of the first deal to split: the leading pairs, and
  // then the buckets of their blocks, that take more than dealAbove_ of the
  // whole list, judged by their share of its first nodes, so that their
  // nodes skip a deal.  A bucket the sample misjudges is dealt again as any
  // other.  Leaves the counts at zero.
  void planSplits(std::size_t count) {
    std::memset(tables_->splitOf, 0, sizeof tables_->splitOf);
    tables_->first.clearCounts();
    const std::size_t sampled = count / 4 < kSampleNodes ? count / 4 : kSampleNodes;
    const auto above = static_cast<std::size_t>(std::uint64_t{dealAbove_} * sampled / count);
    // The pairs first, then the buckets of the blocks given last.
    std::size_t begin = 0;
    std::size_t end = kBuckets;
    std::size_t blocks = 0;
    for (std::size_t round = 0; round < kSplitBytes && begin != end; ++round) {
      countSample(sampled);
      const std::size_t given = splitHeavy(begin, end, above, blocks);
      tables_->first.clearCounts();
      begin = blockStart(blocks + 1);
      end = blockStart(given + 1);
      blocks = given;
    }
  }

  // Gives the buckets in [begin, end) that the sample counted more than
  // `above` times blocks of their own, after the `blocks` already given,
  // the heaviest first where too few are left.  Returns the blocks given in
  // all.  A bucket of equal entries is never split.
  std::size_t splitHeavy(std::size_t begin, std::size_t end, std::size_t above,
                         std::size_t blocks) {
    const std::size_t *counts = tables_->first.counts;
    auto splits = [&](std::size_t at) { return counts[at] > above && !endsWithin(at); };
    for (;;) {
      std::size_t heavy = 0;
      for (std::size_t at = begin; at < end; ++at)
        heavy += splits(at);
      if (blocks + heavy <= kMostSplit)
        break;
      above = 2 * above + 1;
    }
    for (std::size_t at = begin; at < end; ++at)
      if (splits(at))
        tables_->splitOf[at] = static_cast<std::uint16_t>(++blocks);
    return blocks;
  }

  void countSample(std::size_t sampled) {
    std::size_t *counts = tables_->first.counts;
    const std::uint16_t *splitOf = tables_->splitOf;
    std::size_t k = 0;
    for (ListCursor at = list_.start(); k < sampled; at.advance(), ++k)
      ++counts[firstBucketOf(at.node, splitOf)];
  }

  // The bucket `at` of the first table, whose entries share their first
  // `known` bytes, or the block that splits it, bucket by bucket.
  void sortFirstTable(std::size_t at, std::size_t known) {
    const std::size_t block = tables_->splitOf[at];
    const auto &table = tables_->first;
    if (block == 0) {
      if (table.counts[at] != 0)
        sortFirstLevel(table.buckets[at], table.counts[at], known, endsWithin(at));
      return;
    }
    const std::size_t first = blockStart(block);
    for (std::size_t byte = 0; byte < kBlockBuckets; ++byte)
      sortFirstTable(first + byte, known + 1);
  }

  // A bucket of the first table, whose entries share their first `known`
  // bytes, its nodes coming back last first.  `equal` says that its entries
  // end within them.
  void sortFirstLevel(const Bucket &bucket, std::size_t count, std::size_t known, bool equal) {
    if (equal) {
      // Turned round through a bucket of its own, then handed over.
      Bucket reversed{};
      std::size_t k = 0;
      unwind(bucket, count, [&](Node *node) { reversed.push(k++, node); });
      unwind(reversed, count, [&](Node *node) { out_.put(node); });
      return;
    }
    if (count <= dealAbove_) {
      std::size_t k = count;
      unwind(bucket, count, [&](Node *node) { gather(--k, node, known); });
      sortAndHandOver(count, known);
      return;
    }
    auto &table = tables_->second;
    table.clearCounts();
    unwind(bucket, count, [&](Node *node) { table.deal(node, bucketOf(node, known)); });
    for (std::size_t b = 0; b < kBuckets; ++b)
      if (table.counts[b] != 0)
        sortSecondLevel(table.buckets[b], table.counts[b], known + 2,
                        holdsEqualEntries(static_cast<unsigned>(b)));
  }

  // A bucket of the second table, whose entries share their first `known`
  // bytes, its nodes coming back in list order.
  void sortSecondLevel(const Bucket &bucket, std::size_t count, std::size_t known, bool equal) {
    if (equal) {
      unwind(bucket, count, [&](Node *node) { out_.put(node); });
      return;
    }
    if (count <= capacity_) {
      std::size_t k = 0;
      unwind(bucket, count, [&](Node *node) { gather(k++, node, known); });
      sortAndHandOver(count, known);
      return;
    }
    // Larger than the scratch: sorted a scratch-full at a time into runs,
    // which the merge sort's tree of losers then merges.
    RunMerger runs(list_.tuning(), out_);
    std::size_t k = 0;
    unwind(bucket, count, [&](Node *node) {
      gather(k++, node, known);
      if (k == capacity_) {
        runs.add(sortIntoRun(k, known));
        k = 0;
      }
    });
    if (k != 0)
      runs.add(sortIntoRun(k, known));
    runs.finish();
  }

  // Sorts the first `count` items, whose entries agree on their first
  // `offset` bytes, then gives `use` their nodes in order: from one array,
  // so that the nodes are asked for well before they are written.
  template <typename Use> void sortGathered(std::size_t count, std::size_t offset, Use &&use) {
    sortItems(items_, spare_, count, offset, true, keyReloads_, 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kHandOverAhead < count)
        prefetchForWrite(nodes_[items_[i + kHandOverAhead].index]);
      use(nodes_[items_[i].index]);
    }
  }

  void sortAndHandOver(std::size_t count, std::size_t offset) {
    sortGathered(count, offset, [this](Node *node) { out_.put(node); });
  }

  // The same nodes linked into a null-terminated run instead.
  Node *sortIntoRun(std::size_t count, std::size_t offset) {
    Node *first = nullptr;
    Node *last = nullptr;
    sortGathered(count, offset, [&](Node *node) {
      if (last != nullptr)
        last->setChainNext(node);
      else
        first = node;
      last = node;
    });
    last->setChainNext(nullptr);
    return first;
  }

  // Puts a node and sixteen of its bytes from `offset` on at `index`.
  void gather(std::size_t index, Node *node, std::size_t offset) {
    items_[index] = Item{keyAt(node, offset), static_cast<std::uint32_t>(index)};
    nodes_[index] = node;
    nextKeys_[index] = keyAt(node, offset + 8);
  }

  // Sorts items[0, count) by their entries from byte `offset` on, where
  // they all agree before it, keeping equal entries in their order.  Each
  // key holds the entry's bytes `offset` to `offset + 7`.  The next eight
  // come from the side array where `sideKeysNext` says so, then from the
  // nodes `reloads` more times, and past that plain comparisons decide.
  // Whole keys sort a large stretch in a few passes, whatever its keys
  // share, where the digits that skip what they share would split it
  // poorly.
  // `spare` has room for as many items; the sorted items end up there
  // instead where `toSpare` says so, which spares the radix sort a copy back
  // at every level.
  void sortItems(Item *items, Item *spare, std::size_t count, std::size_t offset, bool sideKeysNext,
                 std::size_t reloads, std::size_t depth, bool toSpare = false) {
    for (;;) {
      if (count <= insertionLength_ || count < 2) {
        if (insertionSort(items, count))
          sortTieRuns(items, spare, count, offset, sideKeysNext, reloads, depth);
        settle(items, spare, count, toSpare);
        return;
      }
      std::uint64_t all = ~std::uint64_t{0};
      std::uint64_t any = 0;
      for (std::size_t i = 0; i < count; ++i) {
        all &= items[i].key;
        any |= items[i].key;
      }
      const std::uint64_t differing = all ^ any;
      if (differing != 0 && depth < kMaxDepth) {
        if (!scatterByDigit(items, spare, count, differing, depth, count >= wholeKeysFrom_)) {
          // A digit that splits the stretch poorly, as text that shares
          // much does: its whole keys sort it in a few passes instead.
          Item *sorted = count >= wideDigitsFrom_
                             ? sortByWholeKeys<kWideDigitBits>(items, spare, count)
                             : sortByWholeKeys<8>(items, spare, count);
          Item *other = sorted == items ? spare : items;
          sortTieRuns(sorted, other, count, offset, sideKeysNext, reloads, depth);
          if ((sorted == spare) != toSpare)
            std::memcpy(other, sorted, count * sizeof(Item));
          return;
        }
        // Each part on its own, from the spare array, with the counts still
        // telling their sizes.
        std::uint32_t *counts = countsOf(depth);
        std::size_t begin = 0;
        for (unsigned v = low_[depth]; v <= high_[depth]; ++v) {
          const std::size_t part = counts[v];
          counts[v] = 0;
          if (part > 1)
            sortItems(spare + begin, items + begin, part, offset, sideKeysNext, reloads, depth + 1,
                      !toSpare);
          else if (part == 1 && !toSpare)
            items[begin] = spare[begin];
          begin += part;
        }
        return;
      }
      if (differing != 0) {
        mergeItems(items, spare, count, offset);
        settle(items, spare, count, toSpare);
        return;
      }
      // Every key is the same.  A zero last byte ends every entry in it,
      // so all are equal; otherwise the next eight bytes decide.
      if ((all & 0xFF) == 0) {
        settle(items, spare, count, toSpare);
        return;
      }
      if (!loadNextKeys(items, count, offset, sideKeysNext, reloads)) {
        mergeItems(items, spare, count, offset);
        settle(items, spare, count, toSpare);
        return;
      }
    }
  }

  // Items sorted by their keys: equal keys of entries that go on past them
  // are put in order by the next bytes.
  void sortTieRuns(Item *items, Item *spare, std::size_t count, std::size_t offset,
                   bool sideKeysNext, std::size_t reloads, std::size_t depth) {
    for (std::size_t i = 0; i + 1 < count;) {
      std::size_t end = i + 1;
      while (end < count && items[end].key == items[i].key)
        ++end;
      if (end - i > 1 && (items[i].key & 0xFF) != 0)
        sortTies(items + i, spare + i, end - i, offset, sideKeysNext, reloads, depth);
      i = end;
    }
  }

  // A stable sort by the whole keys, a digit of kBits at a time from the
  // last, leaving out digits that every key shares.  Gives the array that
  // holds the result, `items` or `spare`.
  template <unsigned kBits> Item *sortByWholeKeys(Item *items, Item *spare, std::size_t count) {
    // Digits never straddle the two 32-bit halves of a key, so that a
    // 32-bit target takes each from one register.
    constexpr unsigned kPerHalf = (32 + kBits - 1) / kBits;
    constexpr unsigned kDigits = 2 * kPerHalf;
    constexpr unsigned kValues = 1u << kBits;
    auto *table = reinterpret_cast<std::uint32_t(*)[kValues]>(wholeKeyCounts_);
    std::memset(table, 0, kDigits * kValues * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t key = items[i].key;
      for (unsigned b = 0; b < kPerHalf; ++b) {
        ++table[b][halfDigit<kBits, false>(key, kBits * b)];
        ++table[kPerHalf + b][halfDigit<kBits, true>(key, kBits * b)];
      }
    }
    Item *from = items;
    Item *to = spare;
    for (unsigned b = 0; b < kDigits; ++b) {
      const bool high = b >= kPerHalf;
      const unsigned shift = kBits * (b % kPerHalf);
      std::uint32_t *counts = table[b];
      const std::uint64_t firstKey = from[0].key;
      const std::uint32_t firstDigit =
          high ? halfDigit<kBits, true>(firstKey, shift) : halfDigit<kBits, false>(firstKey, shift);
      if (counts[firstDigit] == count)
        continue;
      std::uint32_t *ends = digitEnds_;
      std::uint32_t sum = 0;
      for (unsigned v = 0; v < kValues; ++v) {
        const std::uint32_t here = counts[v];
        counts[v] = sum;
        sum += here;
        ends[v] = sum;
      }
      if (high)
        scatterFromBothEnds(
            from, to, count,
            [shift](const Item &item) { return halfDigit<kBits, true>(item.key, shift); }, counts,
            ends);
      else
        scatterFromBothEnds(
            from, to, count,
            [shift](const Item &item) { return halfDigit<kBits, false>(item.key, shift); }, counts,
            ends);
      Item *swap = from;
      from = to;
      to = swap;
    }
    return from;
  }

  // The kBits-bit digit `shift` bits up in the high or the low 32-bit half
  // of a key.
  template <unsigned kBits, bool kHigh>
  static std::uint32_t halfDigit(std::uint64_t key, unsigned shift) {
    const auto half = static_cast<std::uint32_t>(kHigh ? key >> 32 : key);
    return (half >> shift) & ((1u << kBits) - 1);
  }

  // A stable scatter by a digit, from both ends of the items at once: the
  // front ones fill each part from its start, the back ones from its end.
  // Two chains of counts instead of one let the stores of items with the
  // same digit overlap.
  template <typename DigitOf>
  static void scatterFromBothEnds(const Item *from, Item *to, std::size_t count, DigitOf digitOf,
                                  std::uint32_t *starts, std::uint32_t *ends) {
    std::size_t front = 0;
    std::size_t back = count;
    for (; back - front >= 2; ++front) {
      --back;
      const Item &first = from[front];
      const Item &last = from[back];
      to[starts[digitOf(first)]++] = first;
      to[--ends[digitOf(last)]] = last;
    }
    if (front < back)
      to[starts[digitOf(from[front])]] = from[front];
  }

  // Sorts items in place whose keys are all the same and go on past it.
  void sortTies(Item *items, Item *spare, std::size_t count, std::size_t offset, bool sideKeysNext,
                std::size_t reloads, std::size_t depth) {
    if (loadNextKeys(items, count, offset, sideKeysNext, reloads))
      sortItems(items, spare, count, offset, sideKeysNext, reloads, depth);
    else
      mergeItems(items, spare, count, offset);
  }

  // Moves the keys of items that agree on bytes up to `offset + 8` on by
  // eight bytes: from the side array first, then from the nodes while
  // `reloads` last.  False, with only `offset` moved, when none are left.
  bool loadNextKeys(Item *items, std::size_t count, std::size_t &offset, bool &sideKeysNext,
                    std::size_t &reloads) const {
    offset += 8;
    if (sideKeysNext) {
      for (std::size_t i = 0; i < count; ++i)
        items[i].key = nextKeys_[items[i].index];
      sideKeysNext = false;
      return true;
    }
    if (reloads == 0)
      return false;
    --reloads;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kTieAhead < count)
        prefetchNode(nodes_[items[i + kTieAhead].index], offset + 8);
      items[i].key = keyAt(nodes_[items[i].index], offset);
    }
    return true;
  }

  std::uint32_t *countsOf(std::size_t depth) { return digitCounts_ + depth * digitValues_; }

  static void settle(const Item *items, Item *spare, std::size_t count, bool toSpare) {
    if (toSpare)
      std::memcpy(spare, items, count * sizeof(Item));
  }

  // The width of the digit for a stretch of `count` items.
  static unsigned digitBits(std::size_t count) {
    const unsigned bits = count == 0 ? 0 : 64 - leadingZeros(count);
    return bits < kMinDigitBits ? kMinDigitBits : bits > kMaxDigitBits ? kMaxDigitBits : bits;
  }

  // One level of the radix sort: a stable scatter of the items into the
  // spare array by a digit of about as many values as there are items, from
  // the first of the `differing` bits of their keys on.  Where `mayDecline`
  // says so, a digit that splits them poorly is declined: false, with
  // nothing moved.  Otherwise leaves in the counts of `depth`, low_ and
  // high_ how many items took each digit.
  bool scatterByDigit(Item *items, Item *spare, std::size_t count, std::uint64_t differing,
                      std::size_t depth, bool mayDecline) {
    const unsigned bits = digitBits(count);
    // The digit's bits come from the first two runs of bits in which the
    // keys differ, skipping the bits between them that every key shares:
    // the high bits of each byte of text, for instance.
    const unsigned lead = leadingZeros(differing);
    const std::uint64_t fromLead = differing << lead;
    unsigned first = ~fromLead == 0 ? 64 : leadingZeros(~fromLead); // the first run's length
    first = first < bits ? first : bits;
    unsigned second = bits - first;
    unsigned secondLead = 0;
    const std::uint64_t after = lead + first < 64 ? differing << (lead + first) : 0;
    if (second == 0 || after == 0) {
      second = 0;
    } else {
      secondLead = lead + first + leadingZeros(after);
    }
    auto digitOf = [lead, first, second, secondLead](const Item &item) {
      unsigned value = static_cast<unsigned>((item.key << lead) >> (64 - first));
      if (second != 0)
        value = value << second | static_cast<unsigned>((item.key << secondLead) >> (64 - second));
      return value;
    };
    // The counts of each depth stay zero between uses; only those between
    // the lowest and the highest digit seen are touched.
    std::uint32_t *counts = countsOf(depth);
    unsigned low = ~0u;
    unsigned high = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned value = digitOf(items[i]);
      ++counts[value];
      low = value < low ? value : low;
      high = value > high ? value : high;
    }
    std::uint32_t *starts = digitStarts_;
    std::uint32_t *ends = digitEnds_;
    std::uint32_t sum = 0;
    std::uint32_t largest = 0;
    for (unsigned v = low; v <= high; ++v) {
      starts[v] = sum;
      sum += counts[v];
      ends[v] = sum;
      largest = counts[v] > largest ? counts[v] : largest;
    }
    if (mayDecline && largest > count / kPoorSplit) {
      std::memset(counts + low, 0, (high - low + 1) * sizeof(std::uint32_t));
      return false;
    }
    scatterFromBothEnds(items, spare, count, digitOf, starts, ends);
    low_[depth] = low;
    high_[depth] = high;
    return true;
  }

  // Sorts a few items by their keys alone, by insertion, keeping equal keys
  // in their order.  Tells whether two keys came out equal whose entries go
  // on past them.
  static bool insertionSort(Item *items, std::size_t count) {
    bool ties = false;
    for (std::size_t i = 1; i < count; ++i) {
      const Item item = items[i];
      std::size_t j = i;
      for (; j > 0 && item.key < items[j - 1].key; --j)
        items[j] = items[j - 1];
      items[j] = item;
      ties |= j > 0 && items[j - 1].key == item.key && (item.key & 0xFF) != 0;
    }
    return ties;
  }

  // A stable merge sort of items whose entries agree on their first
  // `known` bytes, by plain comparison: for long runs of ties past the keys.
  void mergeItems(Item *items, Item *spare, std::size_t count, std::size_t known) const {
    auto less = [&](const Item &a, const Item &b) {
      return compareFrom(nodes_[a.index], nodes_[b.index], known) < 0;
    };
    Item *from = items;
    Item *to = spare;
    for (std::size_t width = 1; width < count; width *= 2) {
      for (std::size_t begin = 0; begin < count; begin += 2 * width) {
        const std::size_t middle = begin + width < count ? begin + width : count;
        const std::size_t end = begin + 2 * width < count ? begin + 2 * width : count;
        std::size_t l = begin, r = middle, o = begin;
        while (l < middle && r < end)
          to[o++] = less(from[r], from[l]) ? from[r++] : from[l++];
        while (l < middle)
          to[o++] = from[l++];
        while (r < end)
          to[o++] = from[r++];
      }
      Item *swap = from;
      from = to;
      to = swap;
    }
    if (from != items)
      std::memcpy(items, from, count * sizeof(Item));
  }

  WordList &list_;
  SortedOrder &out_;
  std::size_t capacity_;
  std::size_t insertionLength_;
  std::size_t wholeKeysFrom_;
  std::size_t wideDigitsFrom_;
  std::size_t dealAbove_;
  std::size_t keyReloads_;
  void *block_ = nullptr;
  BucketTables *tables_ = nullptr;
  std::uint32_t *digitCounts_ = nullptr;    // kMaxDepth rows of digitValues_ counts
  std::uint32_t *wholeKeyCounts_ = nullptr; // kWholeKeyCounts, a table for each digit
  std::size_t digitValues_ = 0;
  std::uint32_t *digitStarts_ = nullptr; // where each part of one scatter at a time goes on
  std::uint32_t *digitEnds_ = nullptr;   // and where it ends
  unsigned low_[kMaxDepth];              // the lowest digit of each depth's scatter
  unsigned high_[kMaxDepth];             // and the highest
  Item *items_ = nullptr;
  Item *spare_ = nullptr;
  Node **nodes_ = nullptr;
  std::uint64_t *nextKeys_ = nullptr;
};

} // namespace

void WordList::sort() {
  if (count_ < 2 || sorted_)
    return;
  SortedOrder out(*this);
  if (tuning_.mergeSortOnly || !RadixSort(*this, out).run()) {
    // One chain through the next links alone, for the merge sort.
    for (ListCursor at = start(); at.node != nullptr;) {
      Node *node = at.node;
      at.advance();
      node->setChainNext(at.node);
    }
    mergeSort(head_, tuning_, out);
  }
  out.finish();
}

} // namespace lexorn
