#pragma once

#include <atomic>
#include <cstdint>

#if defined(__linux__) && !defined(LEXORN_PTHREAD_LOCK)
#define LEXORN_FUTEX_LOCK 1
#endif

namespace lexorn {

// The one lock that every exported call holds while it runs: the word list is
// one object for the whole process, so calls from several threads take turns.
// A waiting thread sleeps in the system; it does not spin.  The lock needs no
// set-up and no clean-up, so it works from the first call on and at unload.
//
// On Linux it is a futex word, taken and released with one atomic operation
// each when nobody waits, inline, since append() costs only a few times that;
// elsewhere it is the system's own lock.
//
// A call made while the same thread is already inside one (from a signal
// handler that interrupted it) is refused at once: it would wait for itself
// forever.  The lock can be closed for good, at the end of the process or at
// unload: from then on a call returns at once without touching the list, and
// nothing waits for a call that never ends.
//
// On POSIX systems fork() never waits: a thread that forks while no call runs
// takes the lock over the fork, so that its child starts with a whole list
// and a free lock; while a call runs, on any thread, the child's library is
// closed instead, since its list may be half changed.
class CallLock {
public:
  // Holds the lock for one call, if it could be had: test it before the
  // call's work.
  class Call {
  public:
    Call() noexcept : entered_(enter()) {}
    ~Call() noexcept {
      if (entered_)
        leave();
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    explicit operator bool() const noexcept { return entered_; }

  private:
    bool entered_;
  };

  // How long the end of the process waits for a running call.
  static constexpr int kMostWaitMilliseconds = 2000;

  // Takes the lock, closed or not, if it comes free within
  // kMostWaitMilliseconds; false at once when this thread is inside a call
  // (an exit from a signal handler that interrupted one) or when the call
  // that held it at a fork was left behind in the parent.  release() gives
  // it back.
  static bool takeForTheEnd() noexcept;
  static void release() noexcept;

  // Closed: every later call returns at once, and calls waiting for the lock
  // give up.
  static void close() noexcept;
  static bool isClosed() noexcept;

private:
  static bool enter() noexcept;
  static void leave() noexcept;
  // The lock alone, without the check for a call on this thread: false when
  // it is closed.
  static bool take() noexcept;
  static void give() noexcept;
  static bool takeWithin(int milliseconds) noexcept;
  static bool thisThreadInside() noexcept;

  // Set in a child whose parent had a call running at the fork: that call's
  // thread is not in the child, so nothing will ever give the lock back.
  static bool abandoned;

#if !defined(_WIN32)
  // Whether this thread is inside a call.  Per thread, so that it is true only
  // for the thread whose call runs, and read by that thread alone; a signal
  // handler on the same thread sees it, since it is set before the lock is
  // taken and cleared after it is given.
  static __thread bool insideCall __attribute__((tls_model("initial-exec")));

  // pthread_atfork()'s hooks (call_lock_fork_posix.cpp), registered as the
  // library is loaded, and what each lock does for them.
  static void beforeFork() noexcept;
  static void afterForkInParent() noexcept;
  static void afterForkInChild() noexcept;
  static const int forkHooks;
  static bool tryTake() noexcept;
  static void freeInChild() noexcept;
  static void closeInChild() noexcept;
#else
  // The thread inside a call, or 0.
  static std::atomic<std::uint32_t> owner;
#endif

#if defined(LEXORN_FUTEX_LOCK)
  // The futex word: whether the lock is taken and waited for, and whether it
  // is closed, in one int, so that one atomic operation both takes the lock
  // and learns that it is open.
  enum Bits : int { taken = 1, waitedFor = 2, heldBits = 3, closedBit = 4 };
  alignas(64) static std::atomic<int> state;
  // Waits for the lock until `deadline` (monotonic nanoseconds; negative:
  // without end); false when it passes, or when the lock is closed and
  // `evenClosed` is not set.
  static bool waitAndTake(std::int64_t deadline, bool evenClosed) noexcept;
  static void giveAndWake() noexcept;
#endif
};

#if !defined(_WIN32)
// The signal fences keep the compiler from moving the flag's stores across
// the lock: a handler that interrupts this thread between the two must see
// the flag set.
inline bool CallLock::thisThreadInside() noexcept { return insideCall; }

inline bool CallLock::enter() noexcept {
  if (insideCall)
    return false;
  insideCall = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (take())
    return true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  insideCall = false;
  return false;
}

inline void CallLock::leave() noexcept {
  give();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  insideCall = false;
}
#endif

#if defined(LEXORN_FUTEX_LOCK)
inline bool CallLock::take() noexcept {
  int expected = 0;
  return state.compare_exchange_strong(expected, taken, std::memory_order_acquire) ||
         waitAndTake(-1, false);
}

inline void CallLock::give() noexcept {
  int expected = taken;
  if (!state.compare_exchange_strong(expected, 0, std::memory_order_release))
    giveAndWake();
}

inline bool CallLock::isClosed() noexcept {
  return (state.load(std::memory_order_acquire) & closedBit) != 0;
}
#endif

} // namespace lexorn
