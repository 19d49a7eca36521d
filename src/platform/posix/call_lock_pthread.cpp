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

namespace {
struct CallMutex {
  void lock() noexcept { pthread_mutex_lock(&callLock); }
  void unlock() noexcept { pthread_mutex_unlock(&callLock); }
};
} // namespace

bool CallLock::take() noexcept {
  CallMutex mutex;
  return takeUnlessClosed(mutex, closed);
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

bool CallLockPlatform::tryTake() noexcept {
  if (pthread_mutex_trylock(&callLock) != 0)
    return false;
  if (!closed.load(std::memory_order_acquire))
    return true;
  pthread_mutex_unlock(&callLock);
  return false;
}

// A mutex taken by the thread that forked may not be unlocked by its copy on
// every system; a fresh one is free.
void CallLockPlatform::freeInChild() noexcept { pthread_mutex_init(&callLock, nullptr); }

void CallLockPlatform::closeInChild() noexcept { closed.store(true, std::memory_order_relaxed); }

} // namespace lexorn
