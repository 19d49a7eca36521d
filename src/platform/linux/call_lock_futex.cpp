#include "platform/call_lock.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lexorn {

// Statically initialised: nothing to create at load or to destroy at unload.
alignas(64) std::atomic<int> CallLockFutex::state{0};

namespace {
static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex is one int");

void futexWait(std::atomic<int> &word, int value, const timespec *timeout) noexcept {
  syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, value,
          timeout, nullptr, 0);
}

void futexWake(std::atomic<int> &word, int count) noexcept {
  syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count,
          nullptr, nullptr, 0);
}

std::int64_t nowNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

// Marks the lock as waited for and sleeps while it stays taken.  A thread
// that takes it here leaves the mark, so that its release wakes the next;
// the closed bit stays as it is throughout.
bool CallLockFutex::waitAndTake(std::int64_t deadline, bool evenClosed) noexcept {
  int seen = state.load(std::memory_order_relaxed);
  for (;;) {
    if ((seen & closedBit) != 0 && !evenClosed)
      return false;
    if ((seen & heldBits) == 0) {
      if (state.compare_exchange_weak(seen, seen | waitedFor, std::memory_order_acquire))
        return true;
      continue;
    }
    const int marked = (seen & closedBit) | waitedFor;
    if (seen != marked && !state.compare_exchange_weak(seen, marked, std::memory_order_relaxed))
      continue;
    if (deadline < 0) {
      futexWait(state, marked, nullptr);
    } else {
      const std::int64_t left = deadline - nowNanoseconds();
      if (left <= 0)
        return false; // the mark only costs the holder a needless wake
      const timespec timeout{static_cast<time_t>(left / 1000000000),
                             static_cast<long>(left % 1000000000)};
      futexWait(state, marked, &timeout);
    }
    seen = state.load(std::memory_order_relaxed);
  }
}

// Frees the lock, keeping the closed bit, and wakes who waits: one taker, or,
// once the lock is closed, everybody, so that each waiter sees it closed.
void CallLockFutex::giveAndWake() noexcept {
  int seen = state.load(std::memory_order_relaxed);
  while (!state.compare_exchange_weak(seen, seen & closedBit, std::memory_order_release)) {
  }
  if ((seen & closedBit) != 0)
    futexWake(state, INT_MAX);
  else if ((seen & heldBits) == waitedFor)
    futexWake(state, 1);
}

bool CallLock::takeWithin(int milliseconds) noexcept {
  int expected = CallLockFutex::state.load(std::memory_order_relaxed) & CallLockFutex::closedBit;
  if (CallLockFutex::state.compare_exchange_strong(expected, expected | CallLockFutex::taken,
                                                   std::memory_order_acquire))
    return true;
  return CallLockFutex::waitAndTake(nowNanoseconds() + std::int64_t{milliseconds} * 1000000, true);
}

void CallLock::close() noexcept {
  CallLockFutex::state.fetch_or(CallLockFutex::closedBit, std::memory_order_release);
  futexWake(CallLockFutex::state, INT_MAX);
}

bool CallLockPlatform::tryTake() noexcept {
  int expected = 0;
  return CallLockFutex::state.compare_exchange_strong(expected, CallLockFutex::taken,
                                                      std::memory_order_acquire);
}

void CallLockPlatform::freeInChild() noexcept {
  CallLockFutex::state.store(0, std::memory_order_relaxed);
}

void CallLockPlatform::closeInChild() noexcept {
  CallLockFutex::state.store(CallLockFutex::closedBit | CallLockFutex::taken,
                             std::memory_order_relaxed);
}

} // namespace lexorn
