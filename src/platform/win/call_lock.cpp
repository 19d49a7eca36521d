/*
 * Lets one thread at a time into a call through a slim lock, and keeps that thread's id in
 * `owner`. A slim lock is not recursive, so enter() turns away a thread already inside before it
 * could deadlock on itself. takeWithin() does not look at `closed`.
 */
#include "platform/call_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
SRWLOCK callLock = SRWLOCK_INIT;
std::atomic<bool> closed{false};
} // namespace

std::atomic<std::uint32_t> CallLockPlatform::owner{0};

bool CallLock::thisThreadInside() noexcept {
  // Relaxed order is enough: a thread's own id is stored only by itself, so another thread's value
  // cannot match.
  return CallLockPlatform::owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

bool CallLock::enter() noexcept {
  if (thisThreadInside() || !take())
    return false;
  CallLockPlatform::owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  return true;
}

void CallLock::leave() noexcept {
  // Cleared while the lock is still held; after give() this could wipe the next thread's id.
  CallLockPlatform::owner.store(0, std::memory_order_relaxed);
  give();
}

namespace {
struct CallMutex {
  void lock() noexcept { AcquireSRWLockExclusive(&callLock); }
  void unlock() noexcept { ReleaseSRWLockExclusive(&callLock); }
};
} // namespace

bool CallLock::take() noexcept {
  CallMutex mutex;
  return takeUnlessClosed(mutex, closed);
}

void CallLock::give() noexcept { ReleaseSRWLockExclusive(&callLock); }

// A slim lock has no wait with a limit: it is tried every millisecond.
bool CallLock::takeWithin(int milliseconds) noexcept {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!TryAcquireSRWLockExclusive(&callLock)) {
    // Checked after a failed try, so 0 milliseconds still tries once.
    if (GetTickCount64() >= deadline)
      return false;
    Sleep(1);
  }
  CallLockPlatform::owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  return true;
}

void CallLock::close() noexcept { closed.store(true, std::memory_order_release); }
bool CallLock::isClosed() noexcept { return closed.load(std::memory_order_acquire); }

} // namespace lexorn
