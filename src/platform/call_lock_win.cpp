#include "call_lock.h"

#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 // slim reader/writer locks came with Windows Vista
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
SRWLOCK callLock = SRWLOCK_INIT;
} // namespace

CallLock::CallLock() noexcept { AcquireSRWLockExclusive(&callLock); }
CallLock::~CallLock() noexcept { ReleaseSRWLockExclusive(&callLock); }

void CallLock::takeForGood() noexcept { AcquireSRWLockExclusive(&callLock); }

} // namespace lexorn
