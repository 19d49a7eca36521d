#pragma once

// How thinly a list, or a bucket, would spread over the 65,536 buckets of a
// distribution, judged from the pairs of bytes of its first few entries.  A distribution
// pays off where its buckets fill: each is then sorted in cache with its
// nodes' misses overlapped.  Spread thin, a distribution reads every node a second
// time, out of order, a bucket of a few nodes at a time, and sorting the
// whole in the scratch costs less.

#include "sort_layout.h"
#include "static_scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace lexorn {

class PairSpread {
public:
  // Entries looked at, at most.
  static constexpr std::size_t kSampled = 4096;
  // A distribution pays off where it fills buckets with this many nodes on average.
  static constexpr std::size_t kDenseNodes = 40;

  // The pairs met, one bit each: 8 KiB, too much for the stack of a host's
  // thread, and zero between samples.
  struct Seen {
    std::uint64_t bits[(std::size_t{1} << (8 * L::kDistributionBytes)) / 64];
  };

  // In the static bits, claimed while the sample lives (static_scratch.h).
  PairSpread() : claim_(std::in_place), seen_(staticSeen()) {}
  // In bits of the caller's, for samples that may be taken at once.
  explicit PairSpread(Seen &seen) : seen_(seen) {}
  PairSpread(const PairSpread &) = delete;
  PairSpread &operator=(const PairSpread &) = delete;
  // Leaves the bits zero for the next sample.
  ~PairSpread() { std::memset(seen_.bits, 0, sizeof seen_.bits); }

  void add(unsigned pair) {
    std::uint64_t &word = seen_.bits[pair / 64];
    const std::uint64_t bit = std::uint64_t{1} << (pair % 64);
    distinct_ += (word & bit) == 0;
    word |= bit;
    ++sampled_;
  }

  // The pairs there are, as the sample shows them.  A sample in which most
  // pairs repeat has seen nearly all of them; otherwise their number is
  // estimated from how often two sampled entries met, as the odds of a
  // shared birthday give it: n pairs met about s * s / 2n times.
  std::uint64_t pairs() const {
    const std::uint64_t repeats = sampled_ - distinct_;
    if (repeats == 0)
      return std::uint64_t{sampled_} * sampled_;
    return 2 * repeats >= sampled_ ? distinct_ : std::uint64_t{sampled_} * sampled_ / (2 * repeats);
  }

  // Whether `count` entries spread as the sample does fill fewer than
  // kDenseNodes a bucket.
  bool thinFor(std::size_t count) const { return std::uint64_t{count} < kDenseNodes * pairs(); }

private:
  static Seen &staticSeen() {
    static Seen bits{};
    return bits;
  }

  std::optional<StaticScratchClaim<Seen>> claim_;
  Seen &seen_;
  std::size_t sampled_ = 0;
  std::size_t distinct_ = 0;
};

} // namespace lexorn
