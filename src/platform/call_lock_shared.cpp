/*
 * Takes the lock for the process's end, refusing hopeless waits before starting one.
 */
#include "call_lock.h"

namespace lexorn {

bool CallLock::abandoned = false;

bool CallLock::takeForTheEnd() noexcept {
  return !thisThreadInside() && !abandoned && takeWithin(kMostWaitMilliseconds);
}

void CallLock::release() noexcept { leave(); }

} // namespace lexorn
