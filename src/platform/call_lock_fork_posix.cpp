#include "call_lock.h"

#include <pthread.h>

namespace lexorn {

__thread bool CallLock::insideCall = false;

namespace {
// Per thread: only the thread that forks runs its own hooks, and two threads
// may fork at once.
__thread bool tookForFork = false;
} // namespace

// Never waits: a call that runs may be stuck in the system for as long as a
// file system is frozen or a mount hangs, and the fork must not be.
void CallLock::beforeFork() noexcept { tookForFork = !insideCall && tryTake(); }

void CallLock::afterForkInParent() noexcept {
  if (tookForFork)
    give();
  tookForFork = false;
}

// The child has only the thread that forked.  If that thread took the lock,
// nobody can be waiting and the list is whole; if a call of another thread
// was running, its copy of the list may be half changed, and that call will
// never give the lock back.
void CallLock::afterForkInChild() noexcept {
  if (tookForFork) {
    freeInChild();
  } else {
    abandoned = true;
    closeInChild();
  }
  tookForFork = false;
}

const int CallLock::forkHooks = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
