#include "platform/call_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
SRWLOCK callLock = SRWLOCK_INIT;
std::atomic<bool> closed{false};
} // namespace

std::atomic<std::uint32_t> CallLock::owner{0};

bool CallLock::thisThreadInside() noexcept {
  return owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

bool CallLock::enter() noexcept {
  if (thisThreadInside() || !take())
    return false;
  owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  return true;
}

void CallLock::leave() noexcept {
  owner.store(0, std::memory_order_relaxed);
  give();
}

// Looked at before the lock too, so that a call after the close does not
// wait for one that never ends.
bool CallLock::take() noexcept {
  if (closed.load(std::memory_order_acquire))
    return false;
  AcquireSRWLockExclusive(&callLock);
  if (!closed.load(std::memory_order_acquire))
    return true;
  ReleaseSRWLockExclusive(&callLock);
  return false;
}

void CallLock::give() noexcept { ReleaseSRWLockExclusive(&callLock); }

// A slim lock has no wait with a limit: it is tried every millisecond.
bool CallLock::takeWithin(int milliseconds) noexcept {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!TryAcquireSRWLockExclusive(&callLock)) {
    if (GetTickCount64() >= deadline)
      return false;
    Sleep(1);
  }
  owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  return true;
}

void CallLock::close() noexcept { closed.store(true, std::memory_order_release); }
bool CallLock::isClosed() noexcept { return closed.load(std::memory_order_acquire); }

} // namespace lexorn
