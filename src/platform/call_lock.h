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
// On Linux it is a futex word taken and released with one atomic operation
// each when nobody waits, inline, since append() costs only a few times that;
// elsewhere it is the system's own lock.
//
// The lock can be closed for good, at the end of the process or at unload:
// from then on a call returns at once without touching the list, and
// nothing waits for a call that never ends.
//
// On POSIX systems fork() waits for a running call, so that the child
// starts with a whole list and a free lock; a call that waits in the system
// for a file (a FIFO's reader, say), which may never end, leaves the
// child's lock closed instead of hanging the fork.
class CallLock {
public:
  CallLock() noexcept;
  ~CallLock() noexcept;
  CallLock(const CallLock &) = delete;
  CallLock &operator=(const CallLock &) = delete;

  // How long the end of the process or a fork waits for a running call.
  static constexpr int kMostWaitMilliseconds = 2000;

  // Takes the lock if it comes free within kMostWaitMilliseconds; false at
  // once when this thread holds it already (an exit from a signal handler
  // that interrupted a call).  release() gives it back.
  static bool takeForTheEnd() noexcept;
  static void release() noexcept;

  // While one lives, the call that holds the lock waits in the system for a
  // file that may never answer: opening it, or reading or writing a pipe.
  // A regular file's reads and writes always end, so they say `mayWait`
  // false.
  class WaitForFile {
  public:
    explicit WaitForFile(bool mayWait = true) noexcept : mayWait_(mayWait) {
      if (mayWait_)
        waitingForFile.store(true, std::memory_order_relaxed);
    }
    ~WaitForFile() noexcept {
      if (mayWait_)
        waitingForFile.store(false, std::memory_order_relaxed);
    }
    WaitForFile(const WaitForFile &) = delete;
    WaitForFile &operator=(const WaitForFile &) = delete;

  private:
    bool mayWait_;
  };

  // Closed: every later call returns at once.
  static void close() noexcept { closed.store(true, std::memory_order_release); }
  static bool isClosed() noexcept { return closed.load(std::memory_order_acquire); }

private:
  static std::atomic<bool> closed;
  static std::atomic<bool> waitingForFile;
  // The thread that holds the lock, or 0; only that thread's own check
  // reads it.
  static std::atomic<std::uintptr_t> owner;
  static std::uintptr_t thisThread() noexcept;
  static void take() noexcept;
  static void give() noexcept;
  static bool takeWithin(int milliseconds) noexcept;
  // fork()'s wait: as long as the running call computes, and no longer once
  // it waits for a file.
  static bool takeForFork() noexcept;

#if !defined(_WIN32)
  // pthread_atfork()'s hooks, registered as the library is loaded.
  static void beforeFork() noexcept;
  static void afterForkInParent() noexcept;
  static void afterForkInChild() noexcept;
  static const int forkHooks;
  static bool tookForFork;
#endif

#if defined(LEXORN_FUTEX_LOCK)
  enum State : int { free = 0, taken = 1, waitedFor = 2 };
  static std::atomic<int> state;
  static void waitAndTake() noexcept;
  static void wakeOne() noexcept;
#endif
};

inline CallLock::CallLock() noexcept {
  take();
  owner.store(thisThread(), std::memory_order_relaxed);
}

inline CallLock::~CallLock() noexcept {
  owner.store(0, std::memory_order_relaxed);
  give();
}

#if defined(LEXORN_FUTEX_LOCK)
inline void CallLock::take() noexcept {
  int expected = free;
  if (!state.compare_exchange_strong(expected, taken, std::memory_order_acquire))
    waitAndTake();
}

inline void CallLock::give() noexcept {
  if (state.exchange(free, std::memory_order_release) == waitedFor)
    wakeOne();
}
#endif

} // namespace lexorn
