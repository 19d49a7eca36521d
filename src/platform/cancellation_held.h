#pragma once

namespace lexorn {

// While one lives, a request to cancel the thread waits.  For clean-up in
// destructors: a cancellation point there (close() is one) would start an
// unwind out of a function that may not throw, and end the process.  Each
// platform's file gives the two halves (posix/cancellation_held.cpp; Windows
// has no cancellation, and its file does nothing).
class CancellationHeld {
public:
  CancellationHeld();
  ~CancellationHeld();
  CancellationHeld(const CancellationHeld &) = delete;
  CancellationHeld &operator=(const CancellationHeld &) = delete;

private:
  int before_ = 0;
};

} // namespace lexorn
