#pragma once

// The lock as a pthread mutex (call_lock_pthread.cpp), on POSIX systems
// without a futex.

#include "call_lock_thread.h"
