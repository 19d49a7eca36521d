#pragma once

#include <cstddef>

namespace lexorn {

// The most chains walked at once, the size of the lane array on the stack.
// A walk over a list in random memory order is bound by the misses a core
// keeps in flight, and on a virtual machine each miss also walks the host's
// page tables: there 32 lanes thinned a list of ten million nodes 7 to 16%
// faster than 16 in paired runs, and 64 took another 3 to 4% off unique()
// and 5 to 8% off the writer, on 64-bit and 32-bit x86 alike.
constexpr std::size_t kMaxSideBySideLanes = 64;

// Walks several independent chains of a list side by side, one node of each
// in turn, so that the cache misses of their nodes overlap instead of
// queueing up: a walk over a list whose nodes lie in random memory order
// costs a full miss per node otherwise.
//
// `start(lane)` gives a lane its next chain and returns false when none is
// left; `step(lane)` takes one node and returns false once its chain is done.
template <typename Lane, typename Start, typename Step>
void walkSideBySide(std::size_t wantedLanes, Start &&start, Step &&step) {
  // A call may run on a host thread of 64 KiB.
  static_assert(sizeof(Lane) * kMaxSideBySideLanes <= 4096,
                "the lanes take at most 4 KiB of stack");
  Lane lanes[kMaxSideBySideLanes];
  const std::size_t laneCount = wantedLanes == 0                    ? 1
                                : wantedLanes < kMaxSideBySideLanes ? wantedLanes
                                                                    : kMaxSideBySideLanes;
  std::size_t active = 0;
  while (active < laneCount && start(lanes[active]))
    ++active;
  while (active != 0) {
    for (std::size_t i = 0; i < active;) {
      if (step(lanes[i])) {
        ++i;
      } else if (!start(lanes[i])) {
        lanes[i] = lanes[--active];
      }
    }
  }
}

} // namespace lexorn
