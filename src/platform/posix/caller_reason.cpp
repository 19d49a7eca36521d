/*
 * Leaves the error's number in errno for the caller to read.
 */
#include "platform/caller_reason.h"

#include <cerrno>

namespace lexorn {

void tellCallerWhy(SystemError error) noexcept { errno = error.number; }

} // namespace lexorn
