#pragma once

// The system's sync calls as this test program sees them: it defines
// fdatasync(), fsync() and syncfs() itself, so that every call of the
// library linked into it comes here first.  A hook runs before the real
// call, on the calling thread, and may make it fail with an error number.

#include <functional>

namespace lexorn::testing::syncs {

struct Hooks {
  // Given the descriptor; a non-zero result fails the call with that errno.
  std::function<int(int)> beforeDataSync, beforeSync;
  int fileSystemSyncs = 0; // syncfs() calls
};

Hooks &hooks();

// Clears the hooks when it goes.
struct Watch {
  Watch() { hooks() = Hooks{}; }
  ~Watch() { hooks() = Hooks{}; }
  Watch(const Watch &) = delete;
  Watch &operator=(const Watch &) = delete;
};

} // namespace lexorn::testing::syncs
