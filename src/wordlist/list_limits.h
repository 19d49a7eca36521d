#pragma once

#include "machine/side_by_side.h"

#include <cstddef>

namespace lexorn {

// The fixed limits of the list and its sorts.  Each is the size of a static
// array, a table or a stack frame, and a tuning beyond one is clamped to it;
// ListTuning's defaults are held within them where ListTuning is declared.
struct ListLimits {
  // The merge sort's static run arrays: nodes sorted together in cache.
  static constexpr std::size_t kMaxRunLength = 8192;
  // The run merge's loser tree: runs merged in one pass.
  static constexpr std::size_t kMaxFanIn = 256;
  // Segments that sort() cuts by length, at most.
  static constexpr std::size_t kMaxLengthSegments = 4096;
  // Segments that sort() cuts besides, at each change of leading byte: 256
  // bytes, and the empty entry before them.
  static constexpr std::size_t kLeadingByteSegments = 256 + 1;
  // Segments that a sort in parts cuts besides, one where each part begins.
  static constexpr std::size_t kPartSegments = 32;
  // The segment index of a list.
  static constexpr std::size_t kMaxSegments =
      kMaxLengthSegments + kLeadingByteSegments + kPartSegments;
  // Chains walked side by side.
  static constexpr std::size_t kMaxLanes = kMaxSideBySideLanes;
};

} // namespace lexorn
