#include "call_lock.h"

#include <pthread.h>

namespace lexorn {

namespace {
// Statically initialised: nothing to create at load or to destroy at unload.
pthread_mutex_t callLock = PTHREAD_MUTEX_INITIALIZER;
} // namespace

CallLock::CallLock() noexcept { pthread_mutex_lock(&callLock); }
CallLock::~CallLock() noexcept { pthread_mutex_unlock(&callLock); }

void CallLock::takeForGood() noexcept { pthread_mutex_lock(&callLock); }

void CallLock::beforeFork() noexcept { pthread_mutex_lock(&callLock); }
void CallLock::afterForkInParent() noexcept { pthread_mutex_unlock(&callLock); }
// A mutex taken by the thread that forked may not be unlocked by its copy
// on every system; a fresh one is free.
void CallLock::afterForkInChild() noexcept { pthread_mutex_init(&callLock, nullptr); }

const int CallLock::forkHooks = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);

} // namespace lexorn
