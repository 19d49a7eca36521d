#pragma once

// The lock as a slim reader/writer lock (call_lock.cpp), with the thread
// inside a call kept beside it.

#include <atomic>
#include <cstdint>

namespace lexorn {

struct CallLockPlatform {
  // The thread inside a call, or 0.
  static std::atomic<std::uint32_t> owner;
};

} // namespace lexorn
