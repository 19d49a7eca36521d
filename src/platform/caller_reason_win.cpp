#include "caller_reason.h"

#include "windows_error.h"

#include <cerrno>

namespace lexorn {

namespace {
// The Windows code for a reason that no system call gave.
DWORD windowsCodeFor(int error) noexcept {
  switch (error) {
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EDEADLK:
    return ERROR_POSSIBLE_DEADLOCK;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case ENODATA:
    return ERROR_EMPTY;
  default:
    return ERROR_GEN_FAILURE;
  }
}
} // namespace

// The system's own code where the failure came from one and it still stands
// for `error`; a code left from an earlier step of the call that stands for
// another reason is not this failure's.
void tellCallerWhy(int error) noexcept {
  const DWORD seen = lastWindowsError();
  const DWORD code =
      seen != 0 && errnoForWindowsError(seen) == error ? seen : windowsCodeFor(error);
  forgetWindowsError();
  SetLastError(code);
  errno = error;
}

} // namespace lexorn
