#pragma once

// The errno number that stands for a Windows error code in the library's
// results, so that callers read one kind of reason on every platform.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn {

// The nearest errno reason for `error`: the C runtime's own table where it
// has one, and a closer reason where errno has it (a write-protected disk is
// EROFS, not EACCES).  EIO only for a code with no nearer reason.  The code
// itself is kept for the thread, beside the errno that the results carry.
int errnoForWindowsError(DWORD error);

// The Windows code behind the last errnoForWindowsError() on this thread, or
// 0; a program that prints a failure's reason prints it too.  forget...()
// clears it before a step.
DWORD lastWindowsError();
void forgetWindowsError();

} // namespace lexorn
