#pragma once

#include <cstddef>

namespace lexorn {

// Walks several independent chains of a list side by side, one node of each
// in turn, so that the cache misses of their nodes overlap instead of
// queueing up: a walk over a list whose nodes lie in random memory order
// costs a full miss per node otherwise.
//
// `start(lane)` gives a lane its next chain and returns false when none is
// left; `step(lane)` takes one node and returns false once its chain is done.
template <typename Lane, typename Start, typename Step>
void walkSideBySide(std::size_t wantedLanes, Start &&start, Step &&step) {
  constexpr std::size_t kMaxLanes = 64;
  Lane lanes[kMaxLanes];
  const std::size_t laneCount = wantedLanes == 0          ? 1
                                : wantedLanes < kMaxLanes ? wantedLanes
                                                          : kMaxLanes;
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
