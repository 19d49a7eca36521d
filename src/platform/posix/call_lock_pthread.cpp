#include "platform/call_lock.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> closed{false};
} // namespace

// Looked at before the mutex too, so that a call after the close does not
// wait for one that never ends.
bool CallLock::take() noexcept {
  if (closed.load(std::memory_order_acquire))
    return false;
  pthread_mutex_lock(&callLock);
  if (!closed.load(std::memory_order_acquire))
    return true;
  pthread_mutex_unlock(&callLock);
  return false;
}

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

void CallLock::close() noexcept { closed.store(true, std::memory_order_release); }
bool CallLock::isClosed() noexcept { return closed.load(std::memory_order_acquire); }

bool CallLock::tryTake() noexcept {
  if (pthread_mutex_trylock(&callLock) != 0)
    return false;
  if (!closed.load(std::memory_order_acquire))
    return true;
  pthread_mutex_unlock(&callLock);
  return false;
}

// A mutex taken by the thread that forked may not be unlocked by its copy on
// every system; a fresh one is free.
void CallLock::freeInChild() noexcept { pthread_mutex_init(&callLock, nullptr); }

void CallLock::closeInChild() noexcept { closed.store(true, std::memory_order_relaxed); }

} // namespace lexorn
