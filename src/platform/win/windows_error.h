#pragma once

// A Windows error code as the reason that the library's results carry, so
// that callers read one kind of reason on every platform, with the code.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/system_error.h"

namespace lexorn {

// The reason for Windows' `error` as the results carry it: the nearest errno
// number (the C runtime's own table where it has one, and a closer reason
// where errno has it: a write-protected disk is EROFS, not EACCES; EIO only
// for a code with no nearer reason), and the code itself.
SystemError windowsError(DWORD error);

} // namespace lexorn
