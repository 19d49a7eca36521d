#include "call_lock.h"

#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lexorn {

// Statically initialised: nothing to create at load or to destroy at unload.
std::atomic<int> CallLock::state{CallLock::free};
bool CallLock::tookForFork = false;

namespace {
static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex is one int");

long futexWait(std::atomic<int> &word, int value, const timespec *timeout) noexcept {
  return syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, value,
                 timeout, nullptr, 0);
}

std::int64_t nowNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

std::uintptr_t CallLock::thisThread() noexcept {
  return static_cast<std::uintptr_t>(pthread_self());
}

// Marks the lock as waited for, and sleeps while it stays taken.  A thread
// that takes it here leaves the mark, so that its release wakes the next.
void CallLock::waitAndTake() noexcept {
  while (state.exchange(waitedFor, std::memory_order_acquire) != free)
    futexWait(state, waitedFor, nullptr);
}

void CallLock::wakeOne() noexcept {
  syscall(SYS_futex, reinterpret_cast<int *>(&state), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
          nullptr, 0);
}

bool CallLock::takeWithin(int milliseconds) noexcept {
  const std::int64_t deadline = nowNanoseconds() + std::int64_t{milliseconds} * 1000000;
  while (state.exchange(waitedFor, std::memory_order_acquire) != free) {
    const std::int64_t left = deadline - nowNanoseconds();
    if (left <= 0)
      return false; // the mark only costs the holder a needless wake
    const timespec timeout{static_cast<time_t>(left / 1000000000),
                           static_cast<long>(left % 1000000000)};
    futexWait(state, waitedFor, &timeout);
  }
  return true;
}

void CallLock::beforeFork() noexcept { tookForFork = takeForFork(); }

void CallLock::afterForkInParent() noexcept {
  if (tookForFork)
    release();
}

// The child has only the thread that forked.  If that thread took the lock,
// nobody can be waiting and the list is whole; if a call of another thread
// was still running, its copy of the list may be half changed.
void CallLock::afterForkInChild() noexcept {
  if (tookForFork) {
    owner.store(0, std::memory_order_relaxed);
    state.store(free, std::memory_order_relaxed);
  } else {
    close();
  }
}

const int CallLock::forkHooks = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
