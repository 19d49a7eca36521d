#pragma once

// The sort by whole keys of the in-cache sort, for stretches that a digit
// of the MSD radix sort splits poorly: an LSD radix sort.

#include "item_scatter.h"
#include "sort_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn {

// The kBits-bit digit `shift` bits up in the high or the low 32-bit half
// of a key.
template <unsigned kBits, bool kHigh>
inline std::uint32_t halfDigit(std::uint64_t key, unsigned shift) {
  const auto half = static_cast<std::uint32_t>(kHigh ? key >> 32 : key);
  return (half >> shift) & ((1u << kBits) - 1);
}

// A stable sort by the whole keys, a digit of kBits at a time from the
// last (an LSD radix sort), leaving out digits that every key shares, in
// the counts of `wholeKeyCounts` (L::kWholeKeyCounts) with `ends` beside
// them (L::kMostDigitValues).  Gives the array that holds the result,
// `items` or `spare`.
template <unsigned kBits>
SortItem *lsdRadixSort(SortItem *items, SortItem *spare, std::size_t count,
                       std::uint32_t *wholeKeyCounts, std::uint32_t *ends) {
  // Digits never straddle the two 32-bit halves of a key, so that a
  // 32-bit target takes each from one register.
  constexpr unsigned kPerHalf = (32 + kBits - 1) / kBits;
  constexpr unsigned kDigits = 2 * kPerHalf;
  constexpr unsigned kValues = 1u << kBits;
  static_assert(kDigits * kValues <= L::kWholeKeyCounts, "a table for every digit");
  static_assert(kValues <= L::kMostDigitValues, "starts and ends for every value");
  auto *table = reinterpret_cast<std::uint32_t(*)[kValues]>(wholeKeyCounts);
  std::memset(table, 0, kDigits * kValues * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t key = items[i].key;
    for (unsigned b = 0; b < kPerHalf; ++b) {
      ++table[b][halfDigit<kBits, false>(key, kBits * b)];
      ++table[kPerHalf + b][halfDigit<kBits, true>(key, kBits * b)];
    }
  }
  SortItem *from = items;
  SortItem *to = spare;
  for (unsigned b = 0; b < kDigits; ++b) {
    const bool high = b >= kPerHalf;
    const unsigned shift = kBits * (b % kPerHalf);
    std::uint32_t *counts = table[b];
    const std::uint64_t firstKey = from[0].key;
    const std::uint32_t firstDigit =
        high ? halfDigit<kBits, true>(firstKey, shift) : halfDigit<kBits, false>(firstKey, shift);
    if (counts[firstDigit] == count)
      continue;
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
          [shift](const SortItem &item) { return halfDigit<kBits, true>(item.key, shift); }, counts,
          ends);
    else
      scatterFromBothEnds(
          from, to, count,
          [shift](const SortItem &item) { return halfDigit<kBits, false>(item.key, shift); },
          counts, ends);
    SortItem *swap = from;
    from = to;
    to = swap;
  }
  return from;
}

} // namespace lexorn
