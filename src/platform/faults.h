#pragma once

// Fault injection for tests.  A build with LEXORN_FAULT_INJECTION lets a test
// make a chosen allocation, read, write or close fail, so that every failure path can
// be driven on purpose.  In every other build the checks compile to `false`.

#include <cstddef>

namespace lexorn::faults {

#if defined(LEXORN_FAULT_INJECTION)

struct Plan {
  // 1-based number of the allocation that fails, counted from the last
  // reset; 0 lets every allocation succeed.
  long failAllocation = 0;
  long allocations = 0;
  // Reads that succeed before every further read fails; negative: none fails.
  long readsBeforeFailure = -1;
  // The same for writes of an output file.
  long writesBeforeFailure = -1;
  bool failClose = false;
  // A system error that the replacing move of a file reports instead of
  // moving it (Windows); 0: none.
  unsigned long replaceError = 0;
  // Every plain move of a file fails as access denied (Windows).
  bool failMove = false;
};

Plan &plan();
inline void reset() { plan() = Plan{}; }
bool allocationFails();
bool readFails();
bool writeFails();
bool closeFails();
inline unsigned long replaceError() { return plan().replaceError; }
inline bool moveFails() { return plan().failMove; }

#else

inline bool allocationFails() { return false; }
inline bool readFails() { return false; }
inline bool writeFails() { return false; }
inline bool closeFails() { return false; }
inline unsigned long replaceError() { return 0; }
inline bool moveFails() { return false; }

#endif

} // namespace lexorn::faults
