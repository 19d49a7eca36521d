#include "call_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
SRWLOCK callLock = SRWLOCK_INIT;
} // namespace

std::uintptr_t CallLock::thisThread() noexcept { return GetCurrentThreadId(); }

void CallLock::take() noexcept { AcquireSRWLockExclusive(&callLock); }
void CallLock::give() noexcept { ReleaseSRWLockExclusive(&callLock); }

// A slim lock has no wait with a limit: it is tried every millisecond.
bool CallLock::takeWithin(int milliseconds) noexcept {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!TryAcquireSRWLockExclusive(&callLock)) {
    if (GetTickCount64() >= deadline)
      return false;
    Sleep(1);
  }
  return true;
}

} // namespace lexorn
