#include "call_lock.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
} // namespace

bool CallLock::tookForFork = false;

std::uintptr_t CallLock::thisThread() noexcept {
  return reinterpret_cast<std::uintptr_t>(reinterpret_cast<void *>(pthread_self()));
}

void CallLock::take() noexcept { pthread_mutex_lock(&callLock); }
void CallLock::give() noexcept { pthread_mutex_unlock(&callLock); }

bool CallLock::takeWithin(int milliseconds) noexcept {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  int result = 0;
  while ((result = pthread_mutex_timedlock(&callLock, &deadline)) == EINTR) {
  }
  return result == 0;
}

void CallLock::beforeFork() noexcept { tookForFork = takeForFork(); }

void CallLock::afterForkInParent() noexcept {
  if (tookForFork)
    release();
}

// A mutex taken by the thread that forked may not be unlocked by its copy
// on every system; a fresh one is free.  A call of another thread that was
// still running may have left the child's list half changed.
void CallLock::afterForkInChild() noexcept {
  owner.store(0, std::memory_order_relaxed);
  pthread_mutex_init(&callLock, nullptr);
  if (!tookForFork)
    close();
}

const int CallLock::forkHooks = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
