#pragma once

// The lock as a futex word (call_lock_futex.cpp), taken and released inline
// with one atomic operation each when nobody waits, since append() costs
// only a few times that.

#include "platform/posix/call_lock_thread.h"

#include <atomic>
#include <cstdint>

namespace lexorn {

struct CallLockFutex {
  // Whether the lock is taken and waited for, and whether it is closed, in
  // one int, so that one atomic operation both takes the lock and learns
  // that it is open.
  enum Bits : int { taken = 1, waitedFor = 2, heldBits = 3, closedBit = 4 };
  alignas(64) static std::atomic<int> state;
  // Waits for the lock until `deadline` (monotonic nanoseconds; negative:
  // without end); false when it passes, or when the lock is closed and
  // `evenClosed` is not set.
  static bool waitAndTake(std::int64_t deadline, bool evenClosed) noexcept;
  static void giveAndWake() noexcept;
};

inline bool CallLock::take() noexcept {
  int expected = 0;
  return CallLockFutex::state.compare_exchange_strong(expected, CallLockFutex::taken,
                                                      std::memory_order_acquire) ||
         CallLockFutex::waitAndTake(-1, false);
}

inline void CallLock::give() noexcept {
  int expected = CallLockFutex::taken;
  if (!CallLockFutex::state.compare_exchange_strong(expected, 0, std::memory_order_release))
    CallLockFutex::giveAndWake();
}

inline bool CallLock::isClosed() noexcept {
  return (CallLockFutex::state.load(std::memory_order_acquire) & CallLockFutex::closedBit) != 0;
}

} // namespace lexorn
