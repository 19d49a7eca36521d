#pragma once

// The errno number that stands for a Windows error code in the library's
// results, so that callers read one kind of reason on every platform.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

// The nearest errno reason for `error`: the C runtime's own table where it
// has one, and a closer reason where errno has it (a write-protected disk is
// EROFS, not EACCES).  EIO only for a code with no nearer reason.
int errnoForWindowsError(DWORD error);

} // namespace lexorn
