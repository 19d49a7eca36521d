#include "faults.h"

namespace lexorn::faults {

Plan &plan() {
  static Plan current;
  return current;
}

bool allocationFails() {
  Plan &p = plan();
  ++p.allocations;
  return p.failAllocation != 0 && p.allocations == p.failAllocation;
}

namespace {
// Counts one more of the calls that `left` allows; true once none is left.
bool countDown(long &left) {
  if (left < 0)
    return false;
  if (left == 0)
    return true;
  --left;
  return false;
}
} // namespace

bool readFails() { return countDown(plan().readsBeforeFailure); }

bool writeFails() {
  if (!countDown(plan().writesBeforeFailure))
    return false;
  if (plan().whenWriteFails != nullptr)
    plan().whenWriteFails();
  return true;
}

bool closeFails() { return plan().failClose; }

unsigned long replaceError() { return plan().replaceError; }

bool moveFails() { return plan().failMove; }

} // namespace lexorn::faults
