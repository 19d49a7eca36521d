#include "platform/call_lock.h"

#include <pthread.h>

namespace lexorn {

__thread bool CallLockPlatform::insideCall = false;

namespace {
// Per thread: only the thread that forks runs its own hooks, and two threads
// may fork at once.
__thread bool tookForFork = false;
__thread bool insideBeforeFork = false;

// From the prepare hook to the parent's or the child's, the forking thread
// counts as inside a call: a signal handler on it, or another atfork handler
// that runs between the library's two hooks, is refused at once instead of
// waiting for the lock that this thread holds over the fork.
void markInsideFork(bool &insideCall) noexcept {
  insideBeforeFork = insideCall;
  insideCall = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void unmarkInsideFork(bool &insideCall) noexcept {
  tookForFork = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  insideCall = insideBeforeFork;
}
} // namespace

// Never waits: a call that runs may be stuck in the system for as long as a
// file system is frozen or a mount hangs, and the fork must not be.
void CallLockPlatform::beforeFork() noexcept {
  markInsideFork(insideCall);
  tookForFork = !insideBeforeFork && tryTake();
}

void CallLockPlatform::afterForkInParent() noexcept {
  if (tookForFork)
    CallLock::give();
  unmarkInsideFork(insideCall);
}

// The child has only the thread that forked.  If that thread took the lock,
// nobody can be waiting and the list is whole; if a call of another thread
// was running, its copy of the list may be half changed, and that call will
// never give the lock back.
void CallLockPlatform::afterForkInChild() noexcept {
  if (tookForFork) {
    freeInChild();
  } else {
    CallLock::abandoned = true;
    closeInChild();
  }
  unmarkInsideFork(insideCall);
}

const int CallLockPlatform::forkHooks =
    pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
