#pragma once

#include "wordlist/node.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace lexorn {

// Counts of a sort by whole keys of `bits`-bit digits: a table for each
// digit, the digits kept within each 32-bit half of a key.
constexpr std::size_t wholeKeyCountsFor(unsigned bits) {
  return 2 * ((32 + bits - 1) / bits) << bits;
}

// The sizes of the radix sort, all derived from a few choices below.  A
// choice that cannot work is refused here, at compile time, rather than
// sorting wrongly or growing the scratch past what the header promises.
struct SortLayout {
  // The choices.
  // Bytes of an entry that one distribution of the nodes reads: its bucket.
  static constexpr std::size_t kDistributionBytes = 2;
  // Interleaved chains per bucket, whose cache misses overlap on reading.
  static constexpr std::size_t kStripes = 16;
  // Bytes past the first distribution by which heavy leading pairs are split within
  // that same distribution, and how many blocks of a byte each those splits take.
  static constexpr std::size_t kSplitBytes = 3;
  // A real word list takes about 200; the bucket tables' size, which the
  // promised scratch bounds, grows with it.
  static constexpr std::size_t kMostSplit = 400;
  // The list's first nodes that the plan of splits looks at.
  static constexpr std::size_t kSampleNodes = 65536;
  // A digit of the in-cache radix sort has between kMinDigitBits and
  // kMaxDigitBits bits; a sort by whole keys takes bytes, or on large
  // stretches kWideDigitBits; a stretch tied after kMaxDepth levels is
  // sorted by comparison.
  static constexpr unsigned kMinDigitBits = 5;
  static constexpr unsigned kMaxDigitBits = 11;
  static constexpr unsigned kWideDigitBits = 11;
  static constexpr std::size_t kMaxDepth = 40;
  // Items the scratch holds at most.
  static constexpr std::size_t kMostCapacity = std::size_t{512} << 10;

  // The width of a digit for a stretch of items `bits` bits wide in count.
  static constexpr unsigned digitBitsWithin(unsigned bits) {
    return bits < kMinDigitBits ? kMinDigitBits : bits > kMaxDigitBits ? kMaxDigitBits : bits;
  }
  // The same for a stretch of `count` items: the one rule for the scratch
  // that sizes the counts and the sort that uses them.
  static constexpr unsigned digitBitsFor(std::size_t count) {
    return digitBitsWithin(bitWidth(count));
  }
  // The bits that `count` takes; one instruction where the compiler has it.
  static constexpr unsigned bitWidth(std::size_t count) {
#if defined(__GNUC__)
    return count == 0 ? 0 : 64u - static_cast<unsigned>(__builtin_clzll(count));
#else
    unsigned bits = 0;
    while (bits < 64 && (count >> bits) != 0)
      ++bits;
    return bits;
#endif
  }

  // What follows from them.
  static constexpr std::size_t kStripeMask = kStripes - 1;
  static constexpr std::size_t kBuckets = std::size_t{1} << (8 * kDistributionBytes);
  static constexpr std::size_t kBlockBuckets = 256;
  static constexpr std::size_t kFirstBuckets = kBuckets + kMostSplit * kBlockBuckets;
  static constexpr std::size_t kMostDigitValues = std::size_t{1} << kMaxDigitBits;
  static constexpr std::size_t kWholeKeyCounts = wholeKeyCountsFor(8) >
                                                         wholeKeyCountsFor(kWideDigitBits)
                                                     ? wholeKeyCountsFor(8)
                                                     : wholeKeyCountsFor(kWideDigitBits);
  // The number, from one, of the block that splits a bucket.
  using SplitIndex = std::uint16_t;
  // An item's place among those gathered, and every count of a scatter.
  using ItemIndex = std::uint32_t;
  // The nodes of one bucket of a distribution, and a bucket's number.
  using BucketCount = std::uint32_t;

  static_assert(kStripes != 0 && (kStripes & kStripeMask) == 0,
                "a node's stripe is taken with a mask");
  static_assert(kDistributionBytes >= 1 && kDistributionBytes <= 2, "a bucket is one or two bytes");
  static_assert(2 * kDistributionBytes + kSplitBytes <= Node::kKeyBytes,
                "the first two distributions read only the bytes that every node stores");
  static_assert(kMostSplit <= std::numeric_limits<SplitIndex>::max(),
                "a split block's number fits its index");
  static_assert(kMinDigitBits <= kMaxDigitBits && kWideDigitBits <= kMaxDigitBits &&
                    8 <= kMaxDigitBits,
                "a scatter's starts and ends hold every digit");
  static_assert(kMaxDigitBits <= 16 && kWideDigitBits >= 1, "a digit is a few bits");
  static_assert(kFirstBuckets <= std::numeric_limits<BucketCount>::max(),
                "a bucket's number fits its count's type");
  static_assert(kMostCapacity <= std::numeric_limits<ItemIndex>::max(),
                "an item's index and every count fit 32 bits");
};

// The sort's files name it briefly.
using L = SortLayout;

// Eight bytes of an entry, and where the entry was gathered: the sort moves
// only these twelve bytes.  Its node and its next eight bytes wait in side
// arrays at that index, for the ties and for handing the nodes over.
// Four-byte packing keeps a 64-bit word from padding the item to sixteen.
#pragma pack(push, 4)
struct SortItem {
  std::uint64_t key;
  SortLayout::ItemIndex index;
};
#pragma pack(pop)

} // namespace lexorn
