/*
 * Checks allocations, reads and closes against one shared plan that says which of them fail.
 */
#include "faults.h"

#if defined(LEXORN_FAULT_INJECTION)

namespace lexorn::faults {

Plan &plan() {
  static Plan current;
  return current;
}

bool allocationFails() {
  Plan &p = plan();
  ++p.allocations;
  // A failAllocation of 0 matches no call, though the count still moves on.
  return p.failAllocation != 0 && p.allocations == p.failAllocation;
}

bool readFails() {
  Plan &p = plan();
  if (p.readsBeforeFailure < 0)
    return false;
  if (p.readsBeforeFailure == 0)
    return true;
  // From 2, two reads pass; at 0 each later one fails.
  --p.readsBeforeFailure;
  return false;
}

bool closeFails() { return plan().failClose; }

} // namespace lexorn::faults

#endif
