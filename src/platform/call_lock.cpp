#include "call_lock.h"

#if defined(_WIN32)
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 // slim reader/writer locks came with Windows Vista
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <pthread.h>
#endif

namespace lexorn {

// Statically initialised: nothing to create at load or to destroy at unload.
#if defined(_WIN32)

namespace {
SRWLOCK callLock = SRWLOCK_INIT;
} // namespace

CallLock::CallLock() noexcept { AcquireSRWLockExclusive(&callLock); }
CallLock::~CallLock() noexcept { ReleaseSRWLockExclusive(&callLock); }

#elif defined(__linux__)

std::atomic<int> CallLock::state{0};

namespace {
static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex is one int");

long futex(std::atomic<int> &word, int operation, int value) noexcept {
  return syscall(SYS_futex, reinterpret_cast<int *>(&word), operation | FUTEX_PRIVATE_FLAG, value,
                 nullptr, nullptr, 0);
}
} // namespace

// Marks the lock as waited for, and sleeps while it stays taken.  A thread
// that takes it here leaves the mark, so that its release wakes the next.
void CallLock::waitAndTake() noexcept {
  while (state.exchange(2, std::memory_order_acquire) != 0)
    futex(state, FUTEX_WAIT, 2);
}

void CallLock::wakeOne() noexcept { futex(state, FUTEX_WAKE, 1); }

#else

namespace {
pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
} // namespace

CallLock::CallLock() noexcept { pthread_mutex_lock(&callLock); }
CallLock::~CallLock() noexcept { pthread_mutex_unlock(&callLock); }

#endif

} // namespace lexorn
