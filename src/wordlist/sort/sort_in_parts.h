#pragma once

// Step 2 of the radix sort (radix_sort.cpp) on the threads that a program
// lends: once the list is distributed, the first table is only read and
// every node lies in one of its buckets, so the buckets that hold nodes are
// cut into parts of about as many nodes each, and each thread sorts part
// after part with a sorter of its own (its own block: second table, item
// arrays, run merges' state, samples' bits) into a builder of the part's
// own.  The list's builder then joins the parts in order.

#include "bucket_distribution.h"
#include "machine/lent_threads.h"
#include "platform/memory.h"
#include "sorted_list_builder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lexorn {

// A bucket of the first table that holds nodes: one of the first level, or
// of a block that splits one, as its number shifted past the bytes its
// entries share.
class DistributionLeaf {
public:
  DistributionLeaf() = default;
  DistributionLeaf(std::size_t bucket, std::size_t known)
      : word_(static_cast<std::uint32_t>(bucket << kKnownBits | known)) {}
  std::size_t bucket() const { return word_ >> kKnownBits; }
  std::size_t known() const { return word_ & ((1u << kKnownBits) - 1); }

private:
  static constexpr unsigned kKnownBits = 3;
  static_assert(L::kDistributionBytes + L::kSplitBytes < (1u << kKnownBits) &&
                    L::kFirstBuckets <= (std::uint32_t{0xFFFFFFFF} >> kKnownBits),
                "a leaf's number and bytes fit its word");
  std::uint32_t word_;
};

struct SortInParts {
  // Threads that a sort in parts takes at most: each takes a block.
  static constexpr std::size_t kMostThreads = 8;
  static constexpr std::size_t kMostParts = LentThreads::kMostParts;
  static_assert(kMostParts <= ListLimits::kPartSegments, "each part may cut one segment more");

  // Sorts the `count` nodes distributed to `tables` into `out` on `lent`'s
  // threads.  `makeSorter(std::optional<Sorter> &, KeptScratch &)` makes a
  // sorter of parts in a scratch of its own and tells whether its block
  // could be had; a Sorter's sortPart(first, last, builder) sorts the
  // leaves [first, last) into `builder` and ends it.  False, with nothing
  // emitted, where the threads are too few, the nodes lie in one bucket, or
  // a block cannot be had.
  template <typename Sorter, typename MakeSorter>
  static bool run(const BucketTables &tables, std::size_t count, const LentThreads &lent,
                  SortedListBuilder &out, MakeSorter &&makeSorter) {
    if (lent.count < 2)
      return false;
    const std::size_t threads = lent.count < kMostThreads ? lent.count : kMostThreads;
    const HeapArray<DistributionLeaf> leaves(L::kFirstBuckets);
    if (leaves.at == nullptr)
      return false;
    DistributionLeaf *leavesEnd = leaves.at;
    for (std::size_t b = 0; b < L::kBuckets; ++b)
      listLeaves(tables, b, L::kDistributionBytes, leavesEnd);
    const std::size_t leafCount = static_cast<std::size_t>(leavesEnd - leaves.at);
    if (leafCount == 0)
      return false;
    std::size_t begins[kMostParts + 1];
    const std::size_t parts = cutEvenly(
        leafCount, count, lent.partsWanted(),
        [&](std::size_t i) { return tables.first.count(leaves.at[i].bucket()); }, begins);
    if (parts < 2)
      return false;
    const std::size_t sorterCount = parts < threads ? parts : threads;
    // Declared before the sorters, which give their blocks back to them.
    KeptScratch scratches[kMostThreads];
    std::optional<Sorter> sorters[kMostThreads];
    static_assert(sizeof sorters + sizeof(std::optional<SortedListBuilder>) * kMostParts <=
                      std::size_t{16} << 10,
                  "the sorters and builders stay well within a thread's 64 KiB of stack");
    for (std::size_t t = 0; t < sorterCount; ++t)
      if (!makeSorter(sorters[t], scratches[t]))
        return false;
    const HeapArray<SegmentIndex> indexes(parts);
    if (indexes.at == nullptr)
      return false;
    std::optional<SortedListBuilder> builders[kMostParts];
    for (std::size_t p = 0; p < parts; ++p)
      builders[p].emplace(out, indexes.at[p]);

    struct Job {
      std::optional<Sorter> *sorters;
      std::optional<SortedListBuilder> *builders;
      const DistributionLeaf *leaves;
      const std::size_t *begins;
      std::size_t parts;
      std::atomic<std::size_t> next;
    } job{sorters, builders, leaves.at, begins, parts, {0}};
    lent.runTogether(
        lent.context, sorterCount,
        [](void *context, std::size_t thread) {
          Job &job = *static_cast<Job *>(context);
          for (std::size_t p; (p = job.next.fetch_add(1, std::memory_order_relaxed)) < job.parts;)
            job.sorters[thread]->sortPart(job.leaves + job.begins[p],
                                          job.leaves + job.begins[p + 1], *job.builders[p]);
        },
        &job);
    for (std::size_t p = 0; p < parts; ++p)
      out.takePart(*builders[p]);
    return true;
  }

private:
  // Puts the leaves under bucket `at` of the first table, whose entries
  // share their first `known` bytes, at `end`, and moves it past them.
  static void listLeaves(const BucketTables &tables, std::size_t at, std::size_t known,
                         DistributionLeaf *&end) {
    const std::size_t block = tables.splitOf[at];
    if (block == 0) {
      if (tables.first.count(at) != 0)
        *end++ = DistributionLeaf(at, known);
      return;
    }
    for (std::size_t byte = 0; byte < L::kBlockBuckets; ++byte)
      listLeaves(tables, blockStart(block) + byte, known + 1, end);
  }
};

} // namespace lexorn
