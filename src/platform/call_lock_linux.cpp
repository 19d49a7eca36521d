#include "call_lock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lexorn {

// Statically initialised: nothing to create at load or to destroy at unload.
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

void CallLock::takeForGood() noexcept { take(); }

void CallLock::beforeFork() noexcept { take(); }

void CallLock::afterForkInParent() noexcept {
  if (state.exchange(0, std::memory_order_release) == 2)
    wakeOne();
}

// The child has only the thread that forked, which holds the lock: nobody
// can be waiting.
void CallLock::afterForkInChild() noexcept { state.store(0, std::memory_order_relaxed); }

const int CallLock::forkHooks = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
