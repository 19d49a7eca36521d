#pragma once

// Where each array of the radix sort lies in its one block of scratch.  The
// same sizes give the allocation and the bound that the header promises.

#include "bucket_distribution.h"
#include "pair_spread.h"
#include "run_merge.h"
#include "sort_layout.h"

#include <cstddef>
#include <cstdint>

namespace lexorn {

// The address space that the header allows the scratch at most, in MiB, on
// a target of `pointerBytes`-byte pointers.
constexpr std::size_t scratchPromisedMiBFor(std::size_t pointerBytes) {
  return pointerBytes >= 8 ? 55 : 36;
}

// The arrays an item sort works in, all of `capacity` items or counts as
// SortScratch lays them out.
struct ItemArrays {
  SortItem *items;
  SortItem *spare;
  std::uint64_t *nextKeys;       // by index: the eight bytes after the key
  std::uint32_t *digitCounts;    // kMaxDepth rows of digitValues counts, zero between uses
  std::uint32_t *wholeKeyCounts; // kWholeKeyCounts
  std::uint32_t *digitStarts;    // kMostDigitValues: where each part goes on
  std::uint32_t *digitEnds;      // and where it ends
  std::size_t digitValues;
};

struct SortScratch {
  // The bucket tables a block holds: none for a list sorted whole in it,
  // both for one distributed, and the second alone for a part of a
  // distribution sorted beside the others (radix_sort.h).
  enum class Tables { none, both, second };

  // Byte offsets into the block, and its size.
  struct Offsets {
    std::size_t tables;    // the bucket tables, where the sort distributes
    std::size_t runMerge;  // with tables: the state of the run merges of large buckets
    std::size_t pairsSeen; // with tables: the bits of the samples of buckets
    std::size_t nextKeys;
    std::size_t nodes;
    std::size_t items;
    std::size_t spare;
    std::size_t digitCounts;
    std::size_t wholeKeyCounts;
    std::size_t digitStarts;
    std::size_t digitEnds;
    std::size_t digitValues; // counts per depth
    std::size_t bytes;
  };

  // The address space the header allows the scratch at most.
  static constexpr std::size_t kPromisedBytes = scratchPromisedMiBFor(sizeof(void *)) << 20;

  // The item sort's arrays in the block at `at`, laid out as `o` says.
  static ItemArrays itemArraysIn(char *at, const Offsets &o) {
    return {reinterpret_cast<SortItem *>(at + o.items),
            reinterpret_cast<SortItem *>(at + o.spare),
            reinterpret_cast<std::uint64_t *>(at + o.nextKeys),
            reinterpret_cast<std::uint32_t *>(at + o.digitCounts),
            reinterpret_cast<std::uint32_t *>(at + o.wholeKeyCounts),
            reinterpret_cast<std::uint32_t *>(at + o.digitStarts),
            reinterpret_cast<std::uint32_t *>(at + o.digitEnds),
            o.digitValues};
  }

  // The scratch of a sort of `capacity` items at a time, with `tables`.
  // Each array starts at a multiple of its element's size, which 32-bit
  // Windows needs of a 64-bit word though its pointers take four bytes.
  static constexpr Offsets offsetsFor(std::size_t capacity, Tables tables) {
    Offsets o{};
    std::size_t at = 0;
    auto place = [&at](std::size_t bytes, std::size_t alignment) {
      at = (at + alignment - 1) / alignment * alignment;
      const std::size_t start = at;
      at += bytes;
      return start;
    };
    const bool distributed = tables != Tables::none;
    const std::size_t tableBytes = tables == Tables::both     ? sizeof(BucketTables)
                                   : tables == Tables::second ? sizeof(BucketTable<L::kBuckets>)
                                                              : 0;
    o.tables = place(tableBytes, alignof(BucketTables));
    o.runMerge = place(distributed ? sizeof(RunMergeState) : 0, alignof(RunMergeState));
    o.pairsSeen = place(distributed ? sizeof(PairSpread::Seen) : 0, alignof(PairSpread::Seen));
    o.nextKeys = place(capacity * sizeof(std::uint64_t), sizeof(std::uint64_t));
    o.nodes = place(capacity * sizeof(Node *), sizeof(Node *));
    o.items = place(capacity * sizeof(SortItem), sizeof(std::uint32_t));
    o.spare = place(capacity * sizeof(SortItem), sizeof(std::uint32_t));
    o.digitValues = std::size_t{1} << L::digitBitsFor(capacity);
    o.digitCounts = place(L::kMaxDepth * o.digitValues * sizeof(std::uint32_t), 4);
    o.wholeKeyCounts = place(L::kWholeKeyCounts * sizeof(std::uint32_t), 4);
    o.digitStarts = place(L::kMostDigitValues * sizeof(std::uint32_t), 4);
    o.digitEnds = place(L::kMostDigitValues * sizeof(std::uint32_t), 4);
    o.bytes = at;
    return o;
  }
};

static_assert(SortScratch::offsetsFor(L::kMostCapacity, SortScratch::Tables::both).bytes <=
                  SortScratch::kPromisedBytes,
              "the scratch stays within what the header promises");

} // namespace lexorn
