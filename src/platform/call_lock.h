#pragma once

#include <atomic>

namespace lexorn {

// The one lock that every exported call holds while it runs: the word list is
// one object for the whole process, so calls from several threads take turns.
// A waiting thread sleeps in the system; it does not spin.  The lock needs no
// set-up and no clean-up, so it works from the first call on and at unload.
//
// A call made while the same thread is already inside one (from a signal
// handler that interrupted it) is refused at once: it would wait for itself
// forever.  The lock can be closed for good, at the end of the process or at
// unload: from then on a call returns at once without touching the list, and
// nothing waits for a call that never ends.
//
// Each platform gives it its primitives and, where a call's path needs them
// inline, defines them in its own call_lock_platform.h: Linux a futex word
// taken and released with one atomic operation each when nobody waits
// (linux/), other POSIX systems a pthread mutex and the fork hooks that keep
// fork() from waiting (posix/), Windows a slim reader/writer lock (win/).
struct CallLockPlatform;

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

  // Set in a child whose parent had a call running at the fork: that call's
  // thread is not in the child, so nothing will ever give the lock back.
  static bool abandoned;

private:
  // Each platform's state and hooks, in its call_lock_platform.h.
  friend struct CallLockPlatform;

  // A call's way in and out: the check for a call on this thread, and the
  // lock.
  static bool enter() noexcept;
  static void leave() noexcept;
  static bool thisThreadInside() noexcept;
  // The lock alone: take() false when it is closed.
  static bool take() noexcept;
  static void give() noexcept;
  static bool takeWithin(int milliseconds) noexcept;
};

// take() over a system mutex, for the platforms whose lock is one: the
// closed flag is looked at before the mutex too, so that a call after the
// close does not wait for one that never ends, and again after it, so that
// one that waited through the close gives up.
template <typename Mutex>
bool takeUnlessClosed(Mutex &mutex, const std::atomic<bool> &closed) noexcept {
  if (closed.load(std::memory_order_acquire))
    return false;
  mutex.lock();
  if (!closed.load(std::memory_order_acquire))
    return true;
  mutex.unlock();
  return false;
}

} // namespace lexorn

#include "call_lock_platform.h" // each platform's, from its own folder
