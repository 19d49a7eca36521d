#include "platform/caller_reason.h"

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

void tellCallerWhy(SystemError error) noexcept {
  SetLastError(error.code != 0 ? static_cast<DWORD>(error.code) : windowsCodeFor(error.number));
  errno = error.number;
}

} // namespace lexorn
