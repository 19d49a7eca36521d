#pragma once

namespace lexorn {

// Hands a failed call's reason to the host where its C library and system
// keep one: errno, and on Windows the thread's last error too, so that a
// binding (ctypes' use_errno, P/Invoke's SetLastError) can tell a missing
// file from a full disk or a refused call.  `error` is an errno number.
void tellCallerWhy(int error) noexcept;

} // namespace lexorn
