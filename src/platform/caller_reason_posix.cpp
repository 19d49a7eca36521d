/*
 * Reports a failure through errno alone.
 */
#include "caller_reason.h"

#include <cerrno>

namespace lexorn {

// Sets only the calling thread's errno, even to 0.
void tellCallerWhy(int error) noexcept { errno = error; }

} // namespace lexorn
