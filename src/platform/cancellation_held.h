#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace lexorn {

// While one lives, a request to cancel the thread waits.  For clean-up in
// destructors: a cancellation point there (close() is one) would start an
// unwind out of a function that may not throw, and end the process.
class CancellationHeld {
public:
#if defined(_WIN32)
  CancellationHeld() {} // Windows has no cancellation
#else
  CancellationHeld() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before_); }
  ~CancellationHeld() { pthread_setcancelstate(before_, &before_); }

private:
  int before_ = 0;
#endif
};

} // namespace lexorn
