#pragma once

// The deal of the radix sort: nodes put into buckets by some of their bytes,
// each bucket a chain through the nodes' own links cut into interleaved
// stripes, and the plan that splits heavy leading pairs within the first
// deal.

#include "machine/prefetch.h"
#include "sort_layout.h"
#include "wordlist/node_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// The kDealBytes bytes from `offset` on, which every node stores where
// `offset + kDealBytes` is at most Node::kKeyBytes.
inline unsigned storedBucketOf(const Node *node, std::size_t offset) {
  const auto *data = reinterpret_cast<const unsigned char *>(node->data());
  unsigned bucket = 0;
  for (std::size_t i = 0; i < L::kDealBytes; ++i)
    bucket = bucket << 8 | data[offset + i];
  return bucket;
}

// The same at any offset, zero past the entry's end.
inline unsigned bucketOf(const Node *node, std::size_t offset) {
  return static_cast<unsigned>(keyAt(node, offset) >> (64 - 8 * L::kDealBytes));
}

// Entries of a bucket whose bytes hold a zero end there, so they are equal.
inline bool holdsEqualEntries(unsigned bucket) {
  for (std::size_t i = 0; i < L::kDealBytes; ++i, bucket >>= 8)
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

// The buckets of one deal.  A list of real words fills a few thousand of the
// deal's hundreds of thousands of buckets, so a bucket's stripes and count
// are given a place in a pool only when its first node comes, and the pool
// is filled from its front: the pages a deal touches are about those of the
// buckets it fills, not every page of every bucket it might.  A bucket's
// place in the pool says nothing of its order; its number does.
// The table is empty as zero bytes.
template <std::size_t kCount> class BucketTable {
public:
  // A bucket's count and stripes, and its number.
  struct Held {
    L::BucketCount count;
    L::BucketCount number;
    Bucket stripes;

    void deal(Node *node) { stripes.push(count++, node); }
    // Asks for all of it, which a deal will soon write.
    void prefetch() const {
      // Probes at most 64 bytes apart reach every line of it.
      static_assert(sizeof(Held) <= 128 + 64, "three probes reach every line");
      const char *at = reinterpret_cast<const char *>(this);
      prefetchForWrite(at);
      prefetchForWrite(at + sizeof(Held) / 2);
      prefetchForWrite(at + sizeof(Held) - 1);
    }
  };

  // Empties the buckets dealt to since the table was last empty.
  void clear() {
    for (L::BucketCount i = 0; i < used_; ++i)
      placeOf_[pool_[i].number] = 0;
    used_ = 0;
  }

  std::size_t count(std::size_t bucket) const {
    const L::BucketCount place = placeOf_[bucket];
    return place == 0 ? 0 : pool_[place - 1].count;
  }
  // The stripes of a bucket whose count is not zero.
  const Bucket &stripes(std::size_t bucket) const { return pool_[placeOf_[bucket] - 1].stripes; }

  // The count and stripes of `bucket`, given their place in the pool if they
  // have none.
  Held &held(std::size_t bucket) {
    L::BucketCount &place = placeOf_[bucket];
    if (place == 0) {
      Held &held = pool_[used_];
      held.count = 0;
      held.number = static_cast<L::BucketCount>(bucket);
      place = ++used_;
      return held;
    }
    return pool_[place - 1];
  }

  void deal(Node *node, std::size_t bucket) { held(bucket).deal(node); }
  // Counts a node for `bucket` without dealing it.
  void tally(std::size_t bucket) { ++held(bucket).count; }

  // Asks for the count and stripes of a bucket that a walk of the buckets in
  // order will soon reach: the pool is in no order.
  void prefetchFor(std::size_t bucket) const {
    if (const L::BucketCount place = placeOf_[bucket]; place != 0)
      pool_[place - 1].prefetch();
  }

private:
  // For each bucket, zero, or its place in the pool counted from one.
  L::BucketCount placeOf_[kCount];
  L::BucketCount used_;
  Held pool_[kCount];
};

// Hands over the `count` nodes of a bucket, stripe by stripe in turn, in the
// reverse of the order they were dealt.  Each node's successor in its stripe
// is asked for at once and needed kStripes nodes later.  `visit` may reuse
// the link of the node it is given.
template <typename Visit> void unwind(const Bucket &bucket, std::size_t count, Visit &&visit) {
  Node *at[L::kStripes];
  std::memcpy(at, bucket.heads, sizeof at);
  for (std::size_t k = count; k-- > 0;) {
    Node *&slot = at[k & L::kStripeMask];
    Node *node = slot;
    slot = node->chainNext();
    if (k >= L::kStripes)
      prefetchNode(slot, kComparedBytes);
    visit(node);
  }
}

// The first bucket of split block number `block`, counted from one.
constexpr std::size_t blockStart(std::size_t block) {
  return L::kBuckets + (block - 1) * L::kBlockBuckets;
}

// The tables of a sort that deals its list into buckets: the first
// kDealBytes bytes, or up to kSplitBytes more for the pairs it splits, then
// the next kDealBytes of one large bucket at a time.  As zero bytes, both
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
    for (std::size_t byte = L::kDealBytes; byte < L::kDealBytes + L::kSplitBytes; ++byte) {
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

  // Chooses the buckets of the first deal to split: the leading pairs, and
  // then the buckets of their blocks, that take more than `dealAbove` of the
  // `count` nodes of the list from `start` on, judged by their share of its
  // first nodes, so that their nodes skip a deal.  A bucket the sample
  // misjudges is dealt again as any other.  Takes fresh (zero) tables and
  // leaves both empty.
  void planSplits(ListCursor start, std::size_t count, std::size_t dealAbove) {
    const std::size_t sampled = count / 4 < L::kSampleNodes ? count / 4 : L::kSampleNodes;
    const auto above = static_cast<std::size_t>(std::uint64_t{dealAbove} * sampled / count);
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
