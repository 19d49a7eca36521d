#pragma once

#if defined(__linux__)
#include <atomic>
#endif

namespace lexorn {

// The one lock that every exported call holds while it runs: the word list is
// one object for the whole process, so calls from several threads take turns.
// A waiting thread sleeps in the system; it does not spin.  The lock needs no
// set-up and no clean-up, so it works from the first call on and at unload.
//
// On Linux it is a futex word taken and released with one atomic operation
// each when nobody waits, inline, since append() costs only a few times that;
// elsewhere it is the system's own lock.
//
// On POSIX systems fork() takes the lock first, so that the child starts
// with a whole list and a free lock even when another thread was in a call.
class CallLock {
public:
  CallLock() noexcept;
  ~CallLock() noexcept;
  CallLock(const CallLock &) = delete;
  CallLock &operator=(const CallLock &) = delete;

  // Takes the lock and never gives it back: for the end of the process,
  // after which a call still to come must wait, not run.
  static void takeForGood() noexcept;

#if !defined(_WIN32)
private:
  // pthread_atfork()'s hooks, registered as the library is loaded.
  static void beforeFork() noexcept;
  static void afterForkInParent() noexcept;
  static void afterForkInChild() noexcept;
  static const int forkHooks;
#endif

#if defined(__linux__)
private:
  // 0: free; 1: taken; 2: taken, and a thread may be waiting.
  static std::atomic<int> state;
  static void take() noexcept;
  static void waitAndTake() noexcept;
  static void wakeOne() noexcept;
#endif
};

#if defined(__linux__)
inline void CallLock::take() noexcept {
  int free = 0;
  if (!state.compare_exchange_strong(free, 1, std::memory_order_acquire))
    waitAndTake();
}

inline CallLock::CallLock() noexcept { take(); }

inline CallLock::~CallLock() noexcept {
  if (state.exchange(0, std::memory_order_release) == 2)
    wakeOne();
}
#endif

} // namespace lexorn
