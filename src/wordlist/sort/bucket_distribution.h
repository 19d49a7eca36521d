#pragma once

// The distribution of the radix sort: nodes put into buckets by some of their bytes,
// each bucket a chain through the nodes' own links cut into interleaved
// stripes, and the plan that splits heavy leading pairs within the first
// distribution.

#include "machine/prefetch.h"
#include "sort_layout.h"
#include "wordlist/node_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// The kDistributionBytes bytes from `offset` on, which every node stores where
// `offset + kDistributionBytes` is at most Node::kKeyBytes.
inline unsigned storedBucketOf(const Node *node, std::size_t offset) {
  const auto *data = reinterpret_cast<const unsigned char *>(node->data());
  unsigned bucket = 0;
  for (std::size_t i = 0; i < L::kDistributionBytes; ++i)
    bucket = bucket << 8 | data[offset + i];
  return bucket;
}

// The same at any offset, zero past the entry's end.
inline unsigned bucketOf(const Node *node, std::size_t offset) {
  return static_cast<unsigned>(keyAt(node, offset) >> (64 - 8 * L::kDistributionBytes));
}

// Entries of a bucket whose bytes hold a zero end there, so they are equal.
inline bool holdsEqualEntries(unsigned bucket) {
  for (std::size_t i = 0; i < L::kDistributionBytes; ++i, bucket >>= 8)
    if ((bucket & 0xFF) == 0)
      return true;
  return false;
}

// The stripes of one bucket: the head of each.
struct Bucket {
  Node *heads[L::kStripes];

  // Puts `node`, the bucket's k-th, in front of its stripe; the first node
  // of a stripe ends it.
  void push(std::size_t k, Node *node) {
    Node *&head = heads[k & L::kStripeMask];
    node->setChainNext(k < L::kStripes ? nullptr : head);
    head = node;
  }
};

// The buckets of one distribution.  A list of real words fills a few thousand of the
// distribution's hundreds of thousands of buckets, so a bucket's stripes and count
// are given a place in a pool only when its first node comes, and the pool
// is filled from its front: the pages a distribution touches are about those of the
// buckets it fills, not every page of every bucket it might.  A bucket's
// place in the pool says nothing of its order; its number does.
// The table is empty as zero bytes.
template <std::size_t kCount> class BucketTable {
public:
  // A bucket's count, and where its stripes are.  The count is kept in the
  // index rather than the pool so that a distribution reads one small entry before
  // the stripes, as it would a plain array of counts.
  struct Entry {
    L::BucketCount count;
    L::BucketCount place; // in the pool, counted from one; zero for none
  };

  // Empties the buckets distributed to since the table was last empty.
  void clear() {
    for (L::BucketCount i = 0; i < used_; ++i)
      index_[numbers_[i]] = Entry{0, 0};
    used_ = 0;
  }

  std::size_t count(std::size_t bucket) const { return index_[bucket].count; }
  // The stripes of a bucket whose count is not zero.
  const Bucket &stripes(std::size_t bucket) const { return pool_[index_[bucket].place - 1]; }

  // The entry of `bucket`, given a place in the pool if it has none.
  Entry &entry(std::size_t bucket) {
    Entry &entry = index_[bucket];
    if (entry.place == 0) {
      numbers_[used_] = static_cast<L::BucketCount>(bucket);
      entry.place = ++used_;
    }
    return entry;
  }

  void distribute(Node *node, Entry &entry) { pool_[entry.place - 1].push(entry.count++, node); }
  void distribute(Node *node, std::size_t bucket) { distribute(node, entry(bucket)); }
  // Counts a node for `bucket` without distributing it.
  void tally(std::size_t bucket) { ++entry(bucket).count; }

  // Asks for the stripe head that the next node distributed to `entry` takes.
  void prefetchNext(const Entry &entry) const {
    prefetchForWrite(&pool_[entry.place - 1].heads[entry.count & L::kStripeMask]);
  }
  // Asks for the stripes of a bucket that a walk of the buckets in order
  // will soon reach: the pool is in no order.
  void prefetchFor(std::size_t bucket) const {
    if (const L::BucketCount place = index_[bucket].place; place != 0) {
      const Bucket &stripes = pool_[place - 1];
      prefetch(&stripes.heads[0]);
      prefetch(&stripes.heads[L::kStripes - 1]);
    }
  }
  // Asks for the last node of each stripe of `bucket`, which come back
  // first: a bucket of a few nodes is too small for its stripes alone to
  // overlap their misses.
  void prefetchNodesOf(std::size_t bucket) const {
    const Entry &entry = index_[bucket];
    if (entry.place == 0)
      return;
    const Bucket &stripes = pool_[entry.place - 1];
    const std::size_t heads = entry.count < L::kStripes ? entry.count : L::kStripes;
    for (std::size_t i = 0; i < heads; ++i)
      prefetchNode(stripes.heads[i], kComparedBytes);
  }

private:
  Entry index_[kCount];
  L::BucketCount used_;
  // The bucket at each place, for clear().
  L::BucketCount numbers_[kCount];
  Bucket pool_[kCount];
};

// The k-th node of a bucket whose stripes' next heads are `at`, where the
// nodes from k + 1 on are taken: the head of its stripe, replaced by its
// successor there, which is asked for at once and needed kStripes nodes
// later.  The link is read before the node is given, so the taker may reuse
// it.
inline Node *takeFromStripe(Node **at, std::size_t k) {
  Node *&slot = at[k & L::kStripeMask];
  Node *node = slot;
  slot = node->chainNext();
  if (k >= L::kStripes)
    prefetchNode(slot, kComparedBytes);
  return node;
}

// Gives `visit` the `count` nodes of a bucket, stripe by stripe in turn, in
// the reverse of the order they were distributed.  Where `most` is given, only the
// first `most` of them, and the bucket stays as it was where `visit` leaves
// the links alone.
template <typename Visit>
void unwind(const Bucket &bucket, std::size_t count, Visit &&visit,
            std::size_t most = ~std::size_t{0}) {
  Node *at[L::kStripes];
  std::memcpy(at, bucket.heads, sizeof at);
  const std::size_t end = count > most ? count - most : 0;
  for (std::size_t k = count; k-- > end;)
    visit(takeFromStripe(at, k));
}

// Hands a bucket's nodes to `sink` in unwind()'s order in one putAll(),
// which keeps the sink's state in registers from node to node, where a put()
// a node loads and stores it every time.
template <typename Sink> void emit(const Bucket &bucket, std::size_t count, Sink &sink) {
  Node *at[L::kStripes];
  std::memcpy(at, bucket.heads, sizeof at);
  sink.putAll(count, [&at, count](std::size_t i) { return takeFromStripe(at, count - 1 - i); });
}

// The same in the order the nodes were distributed: turned round through a bucket
// of their own first.
template <typename Sink>
void emitAsDistributed(const Bucket &bucket, std::size_t count, Sink &sink) {
  Bucket reversed{};
  std::size_t k = 0;
  unwind(bucket, count, [&](Node *node) { reversed.push(k++, node); });
  emit(reversed, count, sink);
}

// The first bucket of split block number `block`, counted from one.
constexpr std::size_t blockStart(std::size_t block) {
  return L::kBuckets + (block - 1) * L::kBlockBuckets;
}

// The tables of a sort that distributes its list into buckets: the first
// kDistributionBytes bytes, or up to kSplitBytes more for the pairs it splits, then
// the next kDistributionBytes of one large bucket at a time.  As zero bytes, both
// tables are empty and no bucket is split.
struct BucketTables {
  BucketTable<L::kFirstBuckets> first;
  BucketTable<L::kBuckets> second;
  // For each bucket of the first table, zero, or the number, from one, of
  // the block past the first kBuckets that splits it.
  L::SplitIndex splitOf[L::kFirstBuckets];

  // The bucket of the first table that takes `node`: that of its first
  // bytes, or, where that one is split, of its next, and so on.
  std::size_t firstBucketOf(const Node *node) const {
    const auto *data = reinterpret_cast<const unsigned char *>(node->data());
    std::size_t at = storedBucketOf(node, 0);
    // Without branches: whether a bucket is split depends on the entry.
    for (std::size_t byte = L::kDistributionBytes; byte < L::kDistributionBytes + L::kSplitBytes;
         ++byte) {
      const std::size_t block = splitOf[at];
      const std::size_t keep = std::size_t{0} - (block == 0);
      at = (at & keep) | ((L::kBuckets + (block - 1) * L::kBlockBuckets + data[byte]) & ~keep);
    }
    return at;
  }

  // Whether the entries of bucket `at` of the first table all end within its
  // bytes, and so are equal.
  static bool endsWithin(std::size_t at) {
    return at < L::kBuckets ? holdsEqualEntries(static_cast<unsigned>(at))
                            : at % L::kBlockBuckets == 0;
  }

  // Chooses the buckets of the first distribution to split: the leading pairs, and
  // then the buckets of their blocks, that take more than `distributeAbove` of the
  // `count` nodes of the list from `start` on, judged by their share of its
  // first nodes, so that their nodes skip a distribution.  A bucket the sample
  // misjudges is distributed again as any other.  Takes fresh (zero) tables and
  // leaves both empty.
  void planSplits(ListCursor start, std::size_t count, std::size_t distributeAbove) {
    const std::size_t sampled = count / 4 < L::kSampleNodes ? count / 4 : L::kSampleNodes;
    const auto above = static_cast<std::size_t>(std::uint64_t{distributeAbove} * sampled / count);
    std::size_t begin = 0;
    std::size_t end = L::kBuckets;
    std::size_t blocks = 0;
    for (std::size_t round = 0; round < L::kSplitBytes && begin != end; ++round) {
      std::size_t k = 0;
      for (ListCursor at = start; k < sampled; at.advance(), ++k)
        first.tally(firstBucketOf(at.node));
      const std::size_t given = splitHeavy(begin, end, above, blocks);
      first.clear();
      begin = blockStart(blocks + 1);
      end = blockStart(given + 1);
      blocks = given;
    }
  }

private:
  // Gives the buckets in [begin, end) that the sample counted more than
  // `above` times blocks of their own, after the `blocks` already given,
  // the heaviest first where too few are left.  Returns the blocks given in
  // all.  A bucket of equal entries is never split.
  std::size_t splitHeavy(std::size_t begin, std::size_t end, std::size_t above,
                         std::size_t blocks) {
    auto splits = [&](std::size_t at) { return first.count(at) > above && !endsWithin(at); };
    for (;;) {
      std::size_t heavy = 0;
      for (std::size_t at = begin; at < end; ++at)
        heavy += splits(at);
      if (blocks + heavy <= L::kMostSplit)
        break;
      above = 2 * above + 1;
    }
    for (std::size_t at = begin; at < end; ++at)
      if (splits(at))
        splitOf[at] = static_cast<L::SplitIndex>(++blocks);
    return blocks;
  }
};

} // namespace lexorn
