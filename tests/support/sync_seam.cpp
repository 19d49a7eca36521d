/*
 * Passes the three sync calls through one process-wide set of hooks, then on to the kernel by raw
 * system call, because calling the C library function of the same name would come straight back
 * here.
 */
#include "sync_seam.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace lexorn::testing::syncs {

Hooks &hooks() {
  static Hooks current;
  return current;
}

namespace {
// Fails the way the C library does: the number in errno, -1 returned.
long failedWith(int error) {
  errno = error;
  return -1;
}
} // namespace

} // namespace lexorn::testing::syncs

using lexorn::testing::syncs::hooks;

extern "C" int fdatasync(int descriptor) {
  if (hooks().beforeDataSync)
    if (const int error = hooks().beforeDataSync(descriptor))
      return static_cast<int>(lexorn::testing::syncs::failedWith(error));
  return static_cast<int>(syscall(SYS_fdatasync, descriptor));
}

extern "C" int fsync(int descriptor) {
  if (hooks().beforeSync)
    if (const int error = hooks().beforeSync(descriptor))
      return static_cast<int>(lexorn::testing::syncs::failedWith(error));
  return static_cast<int>(syscall(SYS_fsync, descriptor));
}

// Has no hook, so it is counted and then goes to the kernel.
extern "C" int syncfs(int descriptor) {
  ++hooks().fileSystemSyncs;
  return static_cast<int>(syscall(SYS_syncfs, descriptor));
}
