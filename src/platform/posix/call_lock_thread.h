#pragma once

// What every POSIX lock shares: the flag that tells a call on this thread
// from one on another, and the fork hooks.  Included by the lock's own
// call_lock_platform.h (posix/ for the pthread mutex, linux/ for the futex).

namespace lexorn {

struct CallLockPlatform {
  // Whether this thread is inside a call.  Per thread, so that it is true only
  // for the thread whose call runs, and read by that thread alone; a signal
  // handler on the same thread sees it, since it is set before the lock is
  // taken and cleared after it is given.
  static __thread bool insideCall __attribute__((tls_model("initial-exec")));

  // pthread_atfork()'s hooks (call_lock_fork.cpp), registered as the library
  // is loaded: fork() never waits.  A thread that forks while no call runs
  // takes the lock over the fork, so that its child starts with a whole list
  // and a free lock; while a call runs, on any thread, the child's library
  // is closed instead, since its list may be half changed.
  static void beforeFork() noexcept;
  static void afterForkInParent() noexcept;
  static void afterForkInChild() noexcept;
  static const int forkHooks;

  // What each lock does for them: take without waiting, and in the child
  // free the lock or close it.
  static bool tryTake() noexcept;
  static void freeInChild() noexcept;
  static void closeInChild() noexcept;
};

// The signal fences keep the compiler from moving the flag's stores across
// the lock: a handler that interrupts this thread between the two must see
// the flag set.
inline bool CallLock::thisThreadInside() noexcept { return CallLockPlatform::insideCall; }

inline bool CallLock::enter() noexcept {
  if (CallLockPlatform::insideCall)
    return false;
  CallLockPlatform::insideCall = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (take())
    return true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CallLockPlatform::insideCall = false;
  return false;
}

inline void CallLock::leave() noexcept {
  give();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CallLockPlatform::insideCall = false;
}

} // namespace lexorn
