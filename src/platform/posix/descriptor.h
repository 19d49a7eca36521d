#pragma once

#include "platform/cancellation_held.h"

#include <unistd.h>

namespace lexorn {

// One open descriptor, closed when the object goes.  The close holds the
// thread's cancellation: close() is a cancellation point, and a cancel acted
// on inside a destructor would end the process.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int number) : number_(number) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int get() const { return number_; }
  bool isOpen() const { return number_ >= 0; }
  // Closes what is held and holds `number` instead.
  void reset(int number = -1) {
    close();
    number_ = number;
  }
  // Closes it now; false, with errno set, when the system reports that it
  // could not keep what was written.
  bool close() {
    const int number = release();
    if (number < 0)
      return true;
    const CancellationHeld held;
    return ::close(number) == 0;
  }
  // Hands the descriptor over, no longer held here.
  int release() {
    const int number = number_;
    number_ = -1;
    return number;
  }

private:
  int number_ = -1;
};

} // namespace lexorn
