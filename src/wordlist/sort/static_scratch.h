#pragma once

// The merge sort's run arrays, and the run merge's stack and tree and the
// pairs a sample before a distribution has met (pair_spread.h) where no
// block of the caller's holds them, are static: a sort allocates nothing for
// them, so that it cannot fail, and they stay off the stack of the host's
// thread.  One copy is shared by every WordList of the process, which is
// sound only because one such sort runs at a time: each runs inside an
// exported call, under the call lock.  The radix sort keeps its run merges'
// state and its buckets' samples in its own block, so that the parts of one
// sort can be sorted at once; it takes the static copy only for the sample
// of the whole list, on the caller's thread, before any part starts.  Code
// that sorts two lists on two threads without the lock (a test, a program
// built on the core) would have them corrupt each other's order.
//
// Where the checks are on (Debug and sanitizer builds), the scratch is
// claimed for each sort, and a second claim while one holds it ends the
// process with a message, instead of sorting wrongly.

#include "machine/debug_checks.h"

#include <atomic>

namespace lexorn {

// `Scratch` is a tag type, one for each static scratch area.
template <typename Scratch> class StaticScratchClaim {
public:
  StaticScratchClaim() {
    if (kDebugChecks)
      checkHolds(!held().exchange(true), "two sorts at once share one static scratch");
  }
  ~StaticScratchClaim() {
    if (kDebugChecks)
      held().store(false);
  }
  StaticScratchClaim(const StaticScratchClaim &) = delete;
  StaticScratchClaim &operator=(const StaticScratchClaim &) = delete;

private:
  static std::atomic<bool> &held() {
    static std::atomic<bool> flag{false};
    return flag;
  }
};

} // namespace lexorn
