#include "call_lock.h"

namespace lexorn {

// Statically initialised: nothing to create at load or to destroy at unload.
std::atomic<bool> CallLock::closed{false};
std::atomic<std::uintptr_t> CallLock::owner{0};
std::atomic<bool> CallLock::waitingForFile{false};

bool CallLock::takeForTheEnd() noexcept {
  if (owner.load(std::memory_order_relaxed) == thisThread())
    return false;
  if (!takeWithin(kMostWaitMilliseconds))
    return false;
  owner.store(thisThread(), std::memory_order_relaxed);
  return true;
}

bool CallLock::takeForFork() noexcept {
  if (owner.load(std::memory_order_relaxed) == thisThread())
    return false;
  constexpr int kSliceMilliseconds = 100;
  while (!takeWithin(kSliceMilliseconds))
    if (waitingForFile.load(std::memory_order_relaxed))
      return false;
  owner.store(thisThread(), std::memory_order_relaxed);
  return true;
}

void CallLock::release() noexcept {
  owner.store(0, std::memory_order_relaxed);
  give();
}

} // namespace lexorn
