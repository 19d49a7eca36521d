#pragma once

#include "system_error.h"

namespace lexorn {

// Hands a failed call's reason to the host where its C library and system
// keep one: errno, and on Windows the thread's last error too, so that a
// binding (ctypes' use_errno, P/Invoke's SetLastError) can tell a missing
// file from a full disk or a refused call.  Where `error` carries no code of
// the system's, the nearest one stands for its errno number.
void tellCallerWhy(SystemError error) noexcept;

} // namespace lexorn
