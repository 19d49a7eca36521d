// An MSD radix sort: a stable distribution of the linked nodes by their leading
// bytes, then a radix sort of each bucket in a scratch area.  Nodes are
// relinked, never moved; nothing is allocated per entry.
//
// The sizes named below are ListTuning's (word_list.h), which owns them:
// distributeFrom, bucketCapacity, distributeAgainAbove, runAbove.
//
// 1. A list below distributeFrom entries is gathered in the scratch whole and
//    sorted in cache (item_sort.h), and so is one of up to bucketCapacity
//    whose first entries show that a distribution would spread it thin
//    (pair_spread.h).
// 2. Any other is distributed in one walk in list order, which for a list built
//    by appending is memory order, to one of 65536 buckets by its first two
//    bytes (bucket_distribution.h).  Pairs that a sample of the list's first nodes
//    shows to be heavy are split by the next bytes in the same walk, so that
//    most nodes are distributed only once.  Reading a bucket back follows its
//    stripes in turn, so that the cache misses of several nodes overlap, and
//    gives its nodes in the reverse of the order they were distributed.
//    - A bucket whose bytes hold a zero holds equal entries: it stays in the
//      order it came in.
//    - A bucket of up to distributeAgainAbove goes to the scratch and is sorted
//      there, and so does a larger one that its next bytes would spread
//      thin.  Buckets
//      of a few entries are gathered one after another and sorted together.
//    - Any other is distributed again, by its next two bytes, which turns its
//      order back round.  Where that puts every node in one bucket, as
//      entries that share a long prefix do, one pass finds how far they all
//      agree, and they are distributed by the two bytes there instead.  A bucket
//      of that distribution larger than runAbove is sorted runAbove at a time, and
//      the sorted runs are merged.
// 3. Every node is emitted to the sink in the final order.
//
// A program that lends the sort its threads (machine/lent_threads.h) has step
// 2's buckets sorted in parts at once (sort_in_parts.h).

#include "radix_sort.h"

#include "bucket_distribution.h"
#include "item_sort.h"
#include "machine/lent_threads.h"
#include "pair_spread.h"
#include "platform/memory.h"
#include "run_merge.h"
#include "sort_in_parts.h"
#include "sort_scratch.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace lexorn {

namespace {

// How far ahead of linking a node it is asked for.
constexpr std::size_t kEmitAhead = 16;
// Nodes between finding a node's bucket and distributing it; a power of two.
constexpr std::size_t kDistributeAhead = 8;
static_assert((kDistributeAhead & (kDistributeAhead - 1)) == 0,
              "a place among them is taken with a mask");
// Leading pairs whose buckets' stripes stay in cache as a list is distributed.
constexpr std::size_t kPairsInCache = 8192;
// The gathered entries, as the item sort reaches them: through the nodes.
struct GatheredNodes {
  Node **nodes;

  std::size_t size(L::ItemIndex i) const { return nodes[i]->size(); }
  const char *data(L::ItemIndex i) const { return nodes[i]->data(); }
  std::uint64_t keyAt(L::ItemIndex i, std::size_t offset) const {
    return lexorn::keyAt(nodes[i], offset);
  }
  void prefetch(L::ItemIndex i, std::size_t offset) const {
    prefetchNode(nodes[i], offset + Node::kKeyBytes);
  }
};

template <typename Sink> class RadixSort {
public:
  RadixSort(ListCursor start, std::size_t count, const ListTuning &tuning, KeptScratch &scratch,
            Sink &out, const LentThreads *lent)
      : start_(start), count_(count), tuning_(tuning), scratch_(scratch), out_(&out), lent_(lent) {
    capacity_ = tuning.bucketCapacity == 0 ? 1 : tuning.bucketCapacity;
    if (capacity_ > L::kMostCapacity)
      capacity_ = L::kMostCapacity;
    distributeAbove_ =
        tuning.distributeAgainAbove < capacity_ ? tuning.distributeAgainAbove : capacity_;
    batchMost_ = tuning.batchMost < capacity_ ? tuning.batchMost : capacity_;
    runLength_ = tuning.runAbove != 0 && tuning.runAbove < capacity_ ? tuning.runAbove : capacity_;
    batchBelow_ = tuning.batchBelow < batchMost_ ? tuning.batchBelow : batchMost_;
  }
  RadixSort(const RadixSort &) = delete;
  RadixSort &operator=(const RadixSort &) = delete;
  ~RadixSort() { scratch_.give(block_); }

  bool run() {
    // A short list is sorted whole; a longer one costs less distributed, even
    // where it would fit, unless its first entries show otherwise.
    const bool sampled = count_ >= tuning_.distributeFrom || count_ > capacity_;
    const ListSample sample = sampled ? sampleList() : ListSample{true, 0};
    const bool fits = count_ <= capacity_ && sample.wholeIsBetter;
    if (fits)
      capacity_ = count_;
    // A bucket counts its nodes in 32 bits: a longer list, of more than 96
    // GB of nodes, takes the merge sort.
    else if (static_cast<std::uint64_t>(count_) > std::numeric_limits<L::BucketCount>::max())
      return false;
    if (!reserve(!fits))
      return false;
    if (fits) {
      L::ItemIndex i = 0;
      for (ListCursor at = start_; i < count_; at.advance())
        gather(i++, at.node, 0);
      sortAndEmit(count_, 0);
      return true;
    }
    BucketTables &tables = *tables_;
    tables.planSplits(start_, count_, distributeAbove_);
    if (sample.pairs > kPairsInCache)
      distributeAhead(tables);
    else
      distributeInOrder(tables);
    if constexpr (std::is_same_v<Sink, SortedListBuilder>)
      if (lent_ != nullptr && count_ >= tuning_.partsFrom &&
          SortInParts::run<RadixSort>(
              tables, count_, *lent_, *out_,
              [this](std::optional<RadixSort> &sorter, KeptScratch &scratch) {
                sorter.emplace(start_, count_, tuning_, scratch, *out_, nullptr);
                return sorter->reservePart(*tables_, *this);
              }))
        return true;
    for (std::size_t b = 0; b < L::kBuckets; ++b)
      sortFirstTable(b, L::kDistributionBytes);
    sortBatch();
    return true;
  }

  // The scratch of a sorter of parts of the distribution in `shared`: its
  // own second table and item arrays, as large as those of `whole`.
  bool reservePart(BucketTables &shared, const RadixSort &whole) {
    capacity_ = whole.capacity_;
    if (!reserve(SortScratch::Tables::second))
      return false;
    tables_ = &shared;
    return true;
  }

  // Sorts the leaves [first, last) into `part`, which then stands alone.
  void sortPart(const DistributionLeaf *first, const DistributionLeaf *last,
                SortedListBuilder &part) {
    out_ = &part;
    for (const DistributionLeaf *leaf = first; leaf != last; ++leaf)
      sortFirstTable(leaf->bucket(), leaf->known());
    sortBatch();
    part.finishPart();
  }

private:
  // One block, laid out by SortScratch.
  bool reserve(bool distributed) {
    return reserve(distributed ? SortScratch::Tables::both : SortScratch::Tables::none);
  }
  bool reserve(SortScratch::Tables tables) {
    const SortScratch::Offsets o = SortScratch::offsetsFor(capacity_, tables);
    const bool distributed = tables != SortScratch::Tables::none;
    // The bucket tables start empty as zero bytes: a fresh block's pages
    // are zero already, and those the distribution never reaches take no
    // memory.  So do the bits of the samples.
    block_ = scratch_.take(o.bytes, distributed);
    if (block_.at == nullptr)
      return false;
    char *at = static_cast<char *>(block_.at);
    if (tables == SortScratch::Tables::both) {
      tables_ = reinterpret_cast<BucketTables *>(at + o.tables);
      second_ = &tables_->second;
    } else if (tables == SortScratch::Tables::second) {
      second_ = reinterpret_cast<BucketTable<L::kBuckets> *>(at + o.tables);
    }
    if (distributed) {
      runMergeState_ = reinterpret_cast<RunMergeState *>(at + o.runMerge);
      seen_ = reinterpret_cast<PairSpread::Seen *>(at + o.pairsSeen);
    }
    nodes_ = reinterpret_cast<Node **>(at + o.nodes);
    const ItemArrays arrays = SortScratch::itemArraysIn(at, o);
    entries_.nodes = nodes_;
    const ItemTuning tuning{tuning_.insertionLength, tuning_.wholeKeysFrom, tuning_.wideDigitsFrom,
                            tuning_.keyReloads};
    items_.emplace(arrays, tuning, entries_);
    return true;
  }

  struct ListSample {
    bool wholeIsBetter;  // than a distribution, where the list fits the scratch
    std::uint64_t pairs; // leading pairs the list holds, as estimated
  };
  // What the list's first entries show: whether it spreads thin over a
  // distribution's buckets, or they all share the bytes that the first distribution reads.
  // Either way a distribution would learn little from it, where the sort in the
  // scratch finds at once the bits in which its entries differ.  The
  // sample is over when this returns, before any bucket takes one.
  ListSample sampleList() const {
    constexpr std::size_t kFirstDistributionBytes = L::kDistributionBytes + L::kSplitBytes;
    auto prefix = [](const Node *node) {
      return node->size() < kFirstDistributionBytes ? node->size() : kFirstDistributionBytes;
    };
    PairSpread spread;
    SharedPrefixOf shared(start_.node->data(), prefix(start_.node), 0);
    std::size_t k = 0;
    for (ListCursor at = start_; k < count_ && k < PairSpread::kSampled; at.advance(), ++k) {
      spread.add(storedBucketOf(at.node, 0));
      shared.add(at.node->data(), prefix(at.node));
    }
    const bool alike = shared.length() == kFirstDistributionBytes;
    return ListSample{alike || spread.thinFor(count_), spread.pairs()};
  }

  // Whether a bucket distributed again by its two bytes from `known` on would
  // spread thinly over the buckets of that distribution.
  bool spreadsThin(const Bucket &bucket, std::size_t count, std::size_t known) const {
    PairSpread spread(*seen_);
    unwind(
        bucket, count, [&](const Node *node) { spread.add(storedBucketOf(node, known)); },
        PairSpread::kSampled);
    return spread.thinFor(count);
  }

  // Distributes the list to the first table in list order.
  void distributeInOrder(BucketTables &tables) {
    std::size_t k = 0;
    for (ListCursor at = start_; k < count_; ++k) {
      Node *node = at.node;
      at.advance();
      tables.first.distribute(node, tables.firstBucketOf(node));
    }
  }
  // The same for a list whose buckets lie beyond the cache.  Each node's
  // bucket is found kDistributeAhead nodes before the node is distributed, and the
  // bucket asked for then, so that the misses on buckets overlap as those
  // on nodes do.
  void distributeAhead(BucketTables &tables) {
    using Entry = BucketTable<L::kFirstBuckets>::Entry;
    struct Ahead {
      Node *node;
      Entry *entry;
    };
    Ahead ahead[kDistributeAhead];
    ListCursor at = start_;
    auto look = [&](Ahead &slot) {
      Entry &entry = tables.first.entry(tables.firstBucketOf(at.node));
      tables.first.prefetchNext(entry);
      slot = Ahead{at.node, &entry};
      at.advance();
    };
    const std::size_t early = count_ < kDistributeAhead ? count_ : kDistributeAhead;
    for (std::size_t k = 0; k < early; ++k)
      look(ahead[k]);
    for (std::size_t k = 0; k < count_; ++k) {
      Ahead &slot = ahead[k & (kDistributeAhead - 1)];
      tables.first.distribute(slot.node, *slot.entry);
      if (k + kDistributeAhead < count_)
        look(slot);
    }
  }

  // The bucket `at` of the first table, whose entries share their first
  // `known` bytes, or the block that splits it, bucket by bucket.
  void sortFirstTable(std::size_t at, std::size_t known) {
    const std::size_t block = tables_->splitOf[at];
    const auto &table = tables_->first;
    if (block == 0) {
      // The next buckets in order are most often the next ones sorted: the
      // entry of the one after next is asked for, and the first nodes of
      // the next, whose entry came with the last bucket.
      if (at + 2 < L::kFirstBuckets) {
        table.prefetchFor(at + 2);
        table.prefetchNodesOf(at + 1);
      }
      if (const std::size_t count = table.count(at); count != 0)
        sortFirstLevel(table.stripes(at), count, known, BucketTables::endsWithin(at));
      return;
    }
    const std::size_t first = blockStart(block);
    for (std::size_t byte = 0; byte < L::kBlockBuckets; ++byte)
      sortFirstTable(first + byte, known + 1);
  }

  // A bucket of the first table, whose entries share their first `known`
  // bytes, its nodes coming back last first.  `equal` says that its entries
  // end within them.
  void sortFirstLevel(const Bucket &bucket, std::size_t count, std::size_t known, bool equal) {
    if (equal) {
      sortBatch();
      emitAsDistributed(bucket, count, *out_);
      return;
    }
    if (count <= distributeAbove_ || (count <= capacity_ && spreadsThin(bucket, count, known))) {
      // Buckets of the first table share no byte that a batch can skip.
      gatherBucket(bucket, count, known, 0, true);
      return;
    }
    auto &table = *second_;
    std::size_t last = 0;
    unwind(bucket, count, [&](Node *node) {
      last = storedBucketOf(node, known);
      table.distribute(node, last);
    });
    known += L::kDistributionBytes;
    if (table.count(last) == count && !holdsEqualEntries(static_cast<unsigned>(last)) &&
        !distributePastSharedPrefix(table, last, count, known))
      return;
    for (std::size_t b = 0; b < L::kBuckets; ++b)
      if (const std::size_t in = table.count(b); in != 0)
        sortSecondLevel(table.stripes(b), in, known, holdsEqualEntries(static_cast<unsigned>(b)));
    table.clear();
    // The next bucket shares less with these.
    sortBatch();
  }

  // Every node of a second distribution went to bucket `at`: the distribution learnt nothing.
  // One pass finds how far all the entries agree, from `known` on.  Where
  // they are all the same, emits them and returns false.  Otherwise
  // distributes them again by their two bytes where they first differ, with
  // `known` moved past those, and returns true.  Either way the nodes keep
  // their order: they come back in list order.
  bool distributePastSharedPrefix(BucketTable<L::kBuckets> &table, std::size_t at,
                                  std::size_t count, std::size_t &known) {
    Bucket turned{};
    std::size_t k = 0;
    std::optional<SharedPrefixOf> shared;
    unwind(table.stripes(at), count, [&](Node *node) {
      if (!shared)
        shared.emplace(node->data(), node->size(), known);
      else
        shared->add(node->data(), node->size());
      turned.push(k++, node);
    });
    table.clear();
    if (shared->allEqual()) {
      sortBatch();
      emitAsDistributed(turned, count, *out_);
      return false;
    }
    const std::size_t common = shared->length();
    unwind(turned, count, [&](Node *node) { table.distribute(node, bucketOf(node, common)); });
    known = common + L::kDistributionBytes;
    return true;
  }

  // A bucket of the second table, whose entries share their first `known`
  // bytes, its nodes coming back in list order.
  void sortSecondLevel(const Bucket &bucket, std::size_t count, std::size_t known, bool equal) {
    if (equal) {
      sortBatch();
      emit(bucket, count, *out_);
      return;
    }
    if (count <= runLength_) {
      // The buckets of one second distribution share all but their last two bytes.
      gatherBucket(bucket, count, known, known - L::kDistributionBytes, false);
      return;
    }
    sortBatch();
    // Sorted runLength_ entries at a time into runs, which the tree of
    // losers then merges: the few such buckets of a large list would
    // otherwise make the part of the scratch that a sort touches several
    // times larger for a gain in time of well under one per cent.
    RunMerge runs(tuning_, NodeSink(*out_), *runMergeState_);
    L::ItemIndex k = 0;
    unwind(bucket, count, [&](Node *node) {
      gather(k++, node, known);
      if (k == runLength_) {
        runs.add(sortIntoRun(k, known));
        k = 0;
      }
    });
    if (k != 0)
      runs.add(sortIntoRun(k, known));
    runs.finish();
  }

  // Sorts the first `count` items, whose entries agree on their first
  // `offset` bytes, then emits their nodes in order to `to`, with what their
  // keys tell of each against the one before: from one array, so that the
  // nodes are asked for well before they are written.
  template <typename To> void sortGathered(std::size_t count, std::size_t offset, To &to) {
    items_->sort(count, offset);
    const SortItem *items = items_->items();
    Node *const *nodes = nodes_;
    to.putAll(
        count,
        [items, nodes, count](std::size_t i) {
          if (i + kEmitAhead < count)
            prefetchForWrite(nodes[items[i + kEmitAhead].index]);
          return nodes[items[i].index];
        },
        [items](std::size_t i) { return ItemSort<GatheredNodes>::keyedMarkAt(items, i); });
  }

  void sortAndEmit(std::size_t count, std::size_t offset) { sortGathered(count, offset, *out_); }

  // Gathers a bucket of `count` nodes whose entries share their first
  // `known` bytes, its nodes coming back last first where `reversed`.  A
  // small bucket joins the small ones gathered before it, to be sorted with
  // them from `shared` on, where all of them agree: a sort of its own would
  // cost more than its few nodes.  A larger one is sorted alone.
  void gatherBucket(const Bucket &bucket, std::size_t count, std::size_t known, std::size_t shared,
                    bool reversed) {
    const bool small = count <= batchBelow_;
    if (batched_ != 0 && (!small || batchShared_ != shared || batched_ + count > batchMost_))
      sortBatch();
    const std::size_t offset = small ? shared : known;
    const std::size_t base = batched_;
    if (reversed) {
      std::size_t k = base + count;
      unwind(bucket, count,
             [&](Node *node) { gather(static_cast<L::ItemIndex>(--k), node, offset); });
    } else {
      std::size_t k = base;
      unwind(bucket, count,
             [&](Node *node) { gather(static_cast<L::ItemIndex>(k++), node, offset); });
    }
    if (!small) {
      sortAndEmit(count, known);
      return;
    }
    batched_ += count;
    batchShared_ = shared;
  }

  // Sorts and emits the small buckets gathered so far.
  void sortBatch() {
    if (batched_ == 0)
      return;
    sortAndEmit(batched_, batchShared_);
    batched_ = 0;
  }

  // The same nodes linked into a null-terminated run instead.
  Node *sortIntoRun(std::size_t count, std::size_t offset) {
    SortedChain run;
    sortGathered(count, offset, run);
    return run.finish();
  }

  void gather(L::ItemIndex index, Node *node, std::size_t offset) {
    nodes_[index] = node;
    items_->place(index, keyAt(node, offset), keyAt(node, offset + 8));
  }

  ListCursor start_;
  std::size_t count_;
  const ListTuning &tuning_;
  KeptScratch &scratch_;
  Sink *out_;
  const LentThreads *lent_;
  std::size_t capacity_;
  std::size_t distributeAbove_;
  std::size_t runLength_;  // buckets distributed twice and larger are sorted in runs so long
  std::size_t batchBelow_; // buckets this small are sorted together
  std::size_t batchMost_;  // entries sorted together so at most
  std::size_t batched_ = 0;
  std::size_t batchShared_ = 0; // the bytes the batch's entries agree on
  KeptScratch::Block block_{nullptr, 0};
  BucketTables *tables_ = nullptr;
  BucketTable<L::kBuckets> *second_ = nullptr;
  RunMergeState *runMergeState_ = nullptr;
  PairSpread::Seen *seen_ = nullptr;
  Node **nodes_ = nullptr;
  GatheredNodes entries_{nullptr};
  std::optional<ItemSort<GatheredNodes>> items_; // once the scratch is had
};

} // namespace

template <typename Sink>
bool radixSort(ListCursor start, std::size_t count, const ListTuning &tuning, KeptScratch &scratch,
               Sink &out, const LentThreads *lent) {
  return RadixSort<Sink>(start, count, tuning, scratch, out, lent).run();
}

template bool radixSort<SortedListBuilder>(ListCursor, std::size_t, const ListTuning &,
                                           KeptScratch &, SortedListBuilder &, const LentThreads *);
template bool radixSort<SortedChain>(ListCursor, std::size_t, const ListTuning &, KeptScratch &,
                                     SortedChain &, const LentThreads *);

} // namespace lexorn
